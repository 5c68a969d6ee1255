#include <windows.h>

#include "app/file_drop.h"

namespace byteshift {
namespace {

// The calls the program imports already; std::filesystem's would bring in
// dozens more.
bool isRegularFileOnDisk(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) == FALSE) {
    return false;
  }
  return (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

void enterFolderOnDisk(const std::filesystem::path& folder) {
  SetCurrentDirectoryW(folder.c_str());
}

}  // namespace

DropFileCalls systemDropFileCalls() { return {isRegularFileOnDisk, enterFolderOnDisk}; }

}  // namespace byteshift
