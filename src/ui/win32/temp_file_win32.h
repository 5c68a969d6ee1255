#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "ui/win32/file_calls_win32.h"
#include "ui/win32/unique_handle.h"

namespace byteshift::win32 {

// A new file beside a target, which either replaces the target in one rename
// or is removed again when this object goes away.
class TempFile {
 public:
  // Creates it exclusively, with a name nobody can guess beforehand.
  static std::optional<TempFile> createBeside(FileCalls& calls,
                                              const std::filesystem::path& target);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  bool write(std::span<const std::uint8_t> bytes);
  // Best effort, so that the file keeps its "date created".
  void setCreationTime(const FILETIME& created);
  // Puts the bytes on the disk and closes the file.
  bool flushAndClose();
  bool setAttributes(DWORD attributes);
  // Renames it over the target; afterwards it is no longer removed.
  bool replace(const std::filesystem::path& target);

  const std::wstring& path() const { return path_; }

 private:
  TempFile(FileCalls& calls, std::wstring path, UniqueHandle handle);
  void remove();

  FileCalls& calls_;
  std::wstring path_;
  UniqueHandle handle_;
};

}  // namespace byteshift::win32
