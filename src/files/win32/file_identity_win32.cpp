#include "files/win32/file_identity_win32.h"

#include "files/win32/file_handle_win32.h"

namespace byteshift::win32 {
namespace {

std::uint64_t joined(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

}  // namespace

files::FileIdentity identityFrom(const BY_HANDLE_FILE_INFORMATION& information) {
  return {
      information.dwVolumeSerialNumber,
      joined(information.nFileIndexHigh, information.nFileIndexLow),
      joined(information.nFileSizeHigh, information.nFileSizeLow),
      joined(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime),
      information.nNumberOfLinks};
}

std::optional<BY_HANDLE_FILE_INFORMATION> diskFileInformation(FileCalls& calls, HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (calls.getFileType(file) != FILE_TYPE_DISK ||
      calls.getFileInformation(file, &information) == FALSE) {
    return std::nullopt;
  }
  return information;
}

LookedAt lookAt(FileCalls& calls, const std::wstring& path) {
  FileHandle file = openFile(calls, path, FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL);
  if (!file.valid()) {
    return {std::nullopt, GetLastError()};
  }
  return {diskFileInformation(calls, file.get())};
}

}  // namespace byteshift::win32
