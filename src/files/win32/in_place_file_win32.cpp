#include "files/win32/in_place_file_win32.h"

#include "files/win32/file_identity_win32.h"
#include "files/win32/target_checks_win32.h"

namespace byteshift::win32 {

std::unique_ptr<Win32InPlace> openInPlace(FileCalls& calls, const std::wstring& path) {
  // Reads shared, and nothing else, from this open to the close: no other
  // program writes the file, renames it or deletes it meanwhile, and our own
  // source open, which asks for no writers, fails while this is held.
  FileHandle file = openFile(calls, path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (!file.valid()) {
    return nullptr;
  }
  const std::optional<BY_HANDLE_FILE_INFORMATION> information =
      diskFileInformation(calls, file.get());
  if (!information || !rewritableOrSaysWhy(information->dwFileAttributes)) {
    return nullptr;
  }
  auto opened = std::make_unique<Win32InPlace>(std::move(file));
  opened->identity = identityFrom(*information);
  return opened;
}

}  // namespace byteshift::win32
