#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "files/win32/unique_handle.h"

namespace byteshift::e2e {

using win32::UniqueHandle;

// One run of the program under test. A run still going when this is
// destroyed is ended, so a failed case never leaves it behind.
class AppProcess {
 public:
  // Starts exe with startFolder as its working directory. Empty on failure.
  static std::optional<AppProcess> start(const std::filesystem::path& exe,
                                         const std::filesystem::path& startFolder);

  AppProcess(AppProcess&&) = default;
  AppProcess& operator=(AppProcess&&) = default;
  ~AppProcess();

  DWORD id() const { return id_; }

  // The exit status once the process has ended within limit.
  std::optional<DWORD> waitForExit(std::chrono::milliseconds limit);

 private:
  AppProcess(UniqueHandle process, DWORD id) : process_(std::move(process)), id_(id) {}

  UniqueHandle process_;
  DWORD id_ = 0;
};

}  // namespace byteshift::e2e
