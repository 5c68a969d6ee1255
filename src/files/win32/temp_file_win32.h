#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "files/win32/file_calls_win32.h"
#include "files/win32/unique_handle.h"

namespace byteshift::win32 {

// A new hidden file beside a target, named ".<target>.byteshift-<random>.tmp",
// which either replaces the target in one rename or goes away again. While it
// is open nobody else can open or delete it, and it is marked to be deleted
// when closed, so that even a killed process leaves nothing behind.
class TempFile {
 public:
  // Creates it exclusively, with a name nobody can guess beforehand.
  static std::optional<TempFile> createBeside(FileCalls& calls,
                                              const std::filesystem::path& target);
  // Deletes the target's temp files that earlier runs left behind. One that a
  // running program still writes cannot be deleted and is left alone.
  static void removeStaleBeside(FileCalls& calls, const std::filesystem::path& target);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  bool write(std::span<const std::uint8_t> bytes);
  // The last steps of every rewrite, once the temp holds the new contents:
  // made durable, given the creation time (null keeps its own) and the
  // attributes the target will show, then, if mayReplace agrees, renamed
  // over the target. Afterwards it is no longer removed.
  bool install(const std::filesystem::path& target, const FILETIME* created, DWORD attributes,
               const std::function<bool()>& mayReplace);

  const std::wstring& path() const { return path_; }

 private:
  TempFile(FileCalls& calls, std::wstring path, UniqueHandle handle);
  bool setCreationTimeAndAttributes(const FILETIME* created, DWORD attributes);
  bool flush();
  // Clears the mark that deletes it on close, and closes it.
  bool keepAndClose();
  bool replace(const std::filesystem::path& target);
  bool markDeleteOnClose(bool deleteOnClose);
  void remove();

  FileCalls& calls_;
  std::wstring path_;
  UniqueHandle handle_;
  bool deleteOnClose_ = false;
};

}  // namespace byteshift::win32
