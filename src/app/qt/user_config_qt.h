#pragma once

#include <filesystem>

#include "files/forwarding_file_services.h"

namespace byteshift {

// An environment variable's value as a path; empty when it is unset.
std::filesystem::path environmentPath(const char* name);

// Where this user's 配置.ini is, for a build installed where it cannot write
// beside itself, as XDG_CONFIG_HOME and HOME say now.
std::filesystem::path userConfigSettingsPath();

// File access for such a build: writing the settings file first makes the
// folders missing on its way (byteshift/, and ~/.config/ itself on a new
// account), private to the user; nothing is made before the first write.
// Everything else goes straight to files.
class SettingsFolderFiles final : public ForwardingFileServices {
 public:
  SettingsFolderFiles(FileServices& files, std::filesystem::path settingsPath)
      : ForwardingFileServices(files), settingsPath_(std::move(settingsPath)) {}

  bool writeWholeFile(const std::filesystem::path& path,
                      std::span<const std::uint8_t> bytes) override;

 private:
  std::filesystem::path settingsPath_;
};

}  // namespace byteshift
