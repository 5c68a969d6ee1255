#include "files/win32/in_place_file_win32.h"

#include <algorithm>
#include <limits>

#include "files/win32/file_identity_win32.h"
#include "files/win32/target_checks_win32.h"

namespace byteshift::win32 {
namespace {

DWORD callSize(std::size_t size) {
  return static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
}

bool seek(FileCalls& calls, HANDLE file, std::uint64_t offset) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(offset);
  return calls.setFilePointer(file, at) != FALSE;
}

}  // namespace

std::unique_ptr<Win32InPlace> openInPlace(FileCalls& calls, const std::wstring& path) {
  FileHandle file = openFile(calls, path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (!file.valid()) {
    return nullptr;
  }
  const std::optional<BY_HANDLE_FILE_INFORMATION> information =
      diskFileInformation(calls, file.get());
  if (!information || !isRewritable(information->dwFileAttributes)) {
    return nullptr;
  }
  auto opened = std::make_unique<Win32InPlace>(std::move(file));
  opened->identity = identityFrom(*information);
  return opened;
}

std::optional<std::size_t> readFileAt(FileCalls& calls, HANDLE file, std::uint64_t offset,
                                      std::span<std::uint8_t> buffer) {
  DWORD done = 0;
  if (!seek(calls, file, offset) ||
      calls.readFile(file, buffer.data(), callSize(buffer.size()), &done) == FALSE) {
    return std::nullopt;
  }
  return done;
}

std::optional<std::size_t> writeFileAt(FileCalls& calls, HANDLE file, std::uint64_t offset,
                                       std::span<const std::uint8_t> bytes) {
  DWORD done = 0;
  if (!seek(calls, file, offset) ||
      calls.writeFile(file, bytes.data(), callSize(bytes.size()), &done) == FALSE) {
    return std::nullopt;
  }
  return done;
}

}  // namespace byteshift::win32
