#pragma once

#include <filesystem>

#include "files/file_services.h"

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
class SettingsFolderFiles final : public FileServices {
 public:
  SettingsFolderFiles(FileServices& files, std::filesystem::path settingsPath)
      : files_(files), settingsPath_(std::move(settingsPath)) {}

  ReadResult readWholeFile(const std::filesystem::path& path) override {
    return files_.readWholeFile(path);
  }
  bool writeWholeFile(const std::filesystem::path& path,
                      std::span<const std::uint8_t> bytes) override;
  RewriteStatus rewriteInChunks(const std::filesystem::path& path, const ChunkTransform& transform,
                                const RewriteProgress& progress) override {
    return files_.rewriteInChunks(path, transform, progress);
  }
  RewriteResult rewriteFile(const std::filesystem::path& path,
                            const RewriteRequest& request) override {
    return files_.rewriteFile(path, request);
  }
  bool syncFolder(const std::filesystem::path& folder) override {
    return files_.syncFolder(folder);
  }
  std::filesystem::path currentDirectory() override { return files_.currentDirectory(); }
  bool isRegularFile(const std::filesystem::path& path) override {
    return files_.isRegularFile(path);
  }
  bool enterFolder(const std::filesystem::path& folder) override {
    return files_.enterFolder(folder);
  }
  std::optional<std::vector<FolderEntry>> listFolder(const std::filesystem::path& folder) override {
    return files_.listFolder(folder);
  }
  EntryKind entryKind(const std::filesystem::path& path) override { return files_.entryKind(path); }
  std::optional<FileStamp> stampOf(const std::filesystem::path& path) override {
    return files_.stampOf(path);
  }
  std::filesystem::path programFile() override { return files_.programFile(); }

 private:
  FileServices& files_;
  std::filesystem::path settingsPath_;
};

}  // namespace byteshift
