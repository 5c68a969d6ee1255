#include "app/qt/user_config_qt.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "app/main_window.h"

namespace byteshift {
namespace {

// mkdir -p with mode 0700, as the XDG base directories are to be made.
bool makeFolders(const std::filesystem::path& folder) {
  if (folder.empty()) {
    return false;
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    return S_ISDIR(info.st_mode);
  }
  if (errno != ENOENT || !makeFolders(folder.parent_path())) {
    return false;
  }
  return ::mkdir(folder.c_str(), S_IRWXU) == 0 || errno == EEXIST;
}

}  // namespace

std::filesystem::path environmentPath(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::filesystem::path() : std::filesystem::path(value);
}

std::filesystem::path userConfigSettingsPath() {
  return settingsPathInUserConfig(environmentPath("XDG_CONFIG_HOME"), environmentPath("HOME"));
}

bool SettingsFolderFiles::writeWholeFile(const std::filesystem::path& path,
                                         std::span<const std::uint8_t> bytes) {
  if (path == settingsPath_ && !makeFolders(path.parent_path())) {
    return false;
  }
  return ForwardingFileServices::writeWholeFile(path, bytes);
}

}  // namespace byteshift
