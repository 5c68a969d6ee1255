#include "files/win32/file_handle_win32.h"

#include <algorithm>
#include <limits>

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
