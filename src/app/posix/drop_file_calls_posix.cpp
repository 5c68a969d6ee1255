#include <system_error>

#include "app/file_drop.h"

namespace byteshift {
namespace {

bool isRegularFileOnDisk(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

void enterFolderOnDisk(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::current_path(folder, error);
}

}  // namespace

DropFileCalls systemDropFileCalls() { return {isRegularFileOnDisk, enterFolderOnDisk}; }

}  // namespace byteshift
