#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "files/win32/file_calls_win32.h"
#include "files/win32/transient_retry.h"

namespace byteshift::win32 {

// Owns a file handle the layer opened and closes it through the same call
// table, once.
class FileHandle {
 public:
  FileHandle(FileCalls& calls, HANDLE handle) : calls_(&calls), handle_(handle) {}
  ~FileHandle() { static_cast<void>(close()); }
  FileHandle(FileHandle&& other) noexcept
      : calls_(other.calls_), handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  FileHandle& operator=(FileHandle&&) = delete;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  // Closes now and tells whether the close succeeded, which for a file we
  // wrote is the last chance to hear of a failed write.
  bool close() {
    if (!valid()) {
      return false;
    }
    return calls_->closeFile(std::exchange(handle_, INVALID_HANDLE_VALUE)) != FALSE;
  }

 private:
  FileCalls* calls_;
  HANDLE handle_;
};

// Opens path, retrying a transient clash. When it cannot, the handle is not
// valid and GetLastError tells why.
inline FileHandle openFile(FileCalls& calls, const std::wstring& path, DWORD access, DWORD share,
                           DWORD disposition, DWORD flags) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  retryTransient(calls, [&] {
    handle = calls.createFile(path.c_str(), access, share, disposition, flags);
    return handle != INVALID_HANDLE_VALUE;
  });
  return FileHandle(calls, handle);
}

// Up to buffer.size() bytes at offset of an open file, or that many written.
std::optional<std::size_t> readFileAt(FileCalls& calls, HANDLE file, std::uint64_t offset,
                                      std::span<std::uint8_t> buffer);
std::optional<std::size_t> writeFileAt(FileCalls& calls, HANDLE file, std::uint64_t offset,
                                       std::span<const std::uint8_t> bytes);

}  // namespace byteshift::win32
