#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "files/file_layer.h"
#include "files/win32/file_calls_win32.h"
#include "files/win32/file_handle_win32.h"

namespace byteshift::win32 {

// A new hidden file that either replaces its target in one rename or goes
// away again. While it is open nobody else can open or delete it, and it is
// marked to be deleted when closed, so that even a killed process leaves
// nothing behind; where the mark cannot be set, it is deleted by name.
class Win32Temp final : public files::FileLayer::Temp {
 public:
  // Created exclusively at path: NameTaken when a file is there already.
  static files::FileLayer::MadeTemp create(FileCalls& calls, const std::wstring& path);

  Win32Temp(FileCalls& calls, std::wstring path, FileHandle file);
  ~Win32Temp() override;
  Win32Temp(const Win32Temp&) = delete;
  Win32Temp& operator=(const Win32Temp&) = delete;

  std::optional<std::size_t> write(std::span<const std::uint8_t> bytes);
  // A null creation time keeps the temp's own.
  bool setCreationTimeAndAttributes(const FILETIME* created, DWORD attributes);
  bool flush();
  // Runs work, which opens the temp again by its name, with the mark that
  // deletes it on close lifted meanwhile: Windows opens no file that is to
  // be deleted. False when work fails or the mark cannot be lifted or put
  // back; without the mark, the temp is deleted by name when it goes.
  bool whileOpenableByName(const std::function<bool()>& work);
  // Clears the mark that deletes it on close, closes it and renames it over
  // target. Afterwards it is no longer removed.
  bool install(const std::wstring& target);

  const std::wstring& path() const { return path_; }

 private:
  bool markDeleteOnClose(bool deleteOnClose);
  void remove();

  FileCalls& calls_;
  std::wstring path_;
  FileHandle file_;
  bool deleteOnClose_ = false;
  bool installed_ = false;
};

}  // namespace byteshift::win32
