#include "files/win32/source_file_win32.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "files/win32/file_identity_win32.h"

namespace byteshift::win32 {

Win32Source::Win32Source(FileHandle opened, const BY_HANDLE_FILE_INFORMATION& information)
    : file(std::move(opened)), attributes(information.dwFileAttributes) {
  identity = identityFrom(information);
}

std::optional<std::size_t> Win32Source::read(FileCalls& calls, std::span<std::uint8_t> buffer) {
  const auto size =
      static_cast<DWORD>(std::min<std::size_t>(buffer.size(), std::numeric_limits<DWORD>::max()));
  DWORD done = 0;
  if (calls.readFile(file.get(), buffer.data(), size, &done) == FALSE) {
    return std::nullopt;
  }
  return done;
}

OpenedSource openSourceFile(FileCalls& calls, const std::wstring& path) {
  FileHandle file = openFile(calls, path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
  if (!file.valid()) {
    return {nullptr, GetLastError()};
  }
  const std::optional<BY_HANDLE_FILE_INFORMATION> information =
      diskFileInformation(calls, file.get());
  if (!information) {
    return {};
  }
  return {std::make_unique<Win32Source>(std::move(file), *information)};
}

}  // namespace byteshift::win32
