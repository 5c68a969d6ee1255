#include "files/win32/file_services_win32.h"

#include <algorithm>
#include <new>

#include "files/win32/chunked_rewrite_win32.h"
#include "files/win32/target_checks_win32.h"
#include "files/win32/temp_file_win32.h"
#include "files/win32/transient_retry.h"
#include "files/win32/unique_handle.h"

namespace byteshift::win32 {
namespace {

constexpr DWORD kReadChunk = 1u << 20;
constexpr std::size_t kMaxPathLength = MAX_PATH - 1;

bool isMissingError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

ReadResult failed() { return {ReadStatus::Failed, {}}; }

// Reads exactly bytes.size() bytes, then makes sure the file holds no more.
bool readExactly(FileCalls& calls, HANDLE file, Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, kReadChunk));
    DWORD got = 0;
    if (calls.readFile(file, bytes.data() + done, chunk, &got) == FALSE || got == 0) {
      return false;
    }
    done += got;
  }
  std::uint8_t extra = 0;
  DWORD got = 0;
  return calls.readFile(file, &extra, 1, &got) != FALSE && got == 0;
}

ReadResult readOpenFile(FileCalls& calls, HANDLE file) {
  LARGE_INTEGER size{};
  if (GetFileType(file) != FILE_TYPE_DISK || calls.getFileSize(file, &size) == FALSE ||
      size.QuadPart < 0 || static_cast<std::uint64_t>(size.QuadPart) > kMaxBufferLength) {
    return failed();
  }
  ReadResult result{ReadStatus::Complete, {}};
  try {
    result.bytes.resize(static_cast<std::size_t>(size.QuadPart));
  } catch (const std::bad_alloc&) {
    return failed();
  }
  if (!readExactly(calls, file, result.bytes)) {
    return failed();
  }
  return result;
}

}  // namespace

ReadResult Win32FileServices::readWholeFile(const std::filesystem::path& path) {
  const std::wstring name = path.wstring();
  HANDLE handle = INVALID_HANDLE_VALUE;
  // Sharing reads only keeps other writers out while the file is read.
  const bool opened = retryTransient(calls_, [&] {
    handle = calls_.createFile(name.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (!opened) {
    return {isMissingError(GetLastError()) ? ReadStatus::Missing : ReadStatus::Failed, {}};
  }
  const UniqueHandle file(handle);
  return readOpenFile(calls_, file.get());
}

bool Win32FileServices::writeWholeFile(const std::filesystem::path& path,
                                       std::span<const std::uint8_t> bytes) {
  if (path.empty()) {
    return false;
  }
  const std::wstring target = path.wstring();
  WIN32_FILE_ATTRIBUTE_DATA original{};
  const bool exists = calls_.getAttributes(target.c_str(), &original) != FALSE;
  if (exists ? !isRewritable(original.dwFileAttributes) : GetLastError() != ERROR_FILE_NOT_FOUND) {
    return false;
  }
  TempFile::removeStaleBeside(calls_, path);
  std::optional<TempFile> temp = TempFile::createBeside(calls_, path);
  return temp && temp->write(bytes) &&
         temp->install(
             path, exists ? &original.ftCreationTime : nullptr,
             carriedAttributes(exists ? original.dwFileAttributes : FILE_ATTRIBUTE_NORMAL),
             [&] { return !exists || othersAllowWriting(calls_, target); });
}

RewriteStatus Win32FileServices::rewriteInChunks(const std::filesystem::path& path,
                                                 const ChunkTransform& transform,
                                                 const RewriteProgress& progress) {
  return rewriteFileInChunks(calls_, path, transform, progress, chunkBytes_);
}

std::filesystem::path Win32FileServices::currentDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length == 0 || length > kMaxPathLength) {
    return {};
  }
  buffer.resize(length);
  return buffer;
}

}  // namespace byteshift::win32
