#pragma once

#include <filesystem>
#include <map>
#include <set>

#include "ui/file_services.h"

namespace byteshift::testing {

// Files held in memory, with per-path failures to script the error paths.
class MemoryFiles : public FileServices {
 public:
  std::map<std::filesystem::path, Bytes> files;
  std::set<std::filesystem::path> unreadable;
  std::set<std::filesystem::path> unwritable;
  std::filesystem::path workingDirectory = "/work";
  int writes = 0;

  ReadResult readWholeFile(const std::filesystem::path& path) override {
    if (unreadable.count(path) != 0) {
      return {ReadStatus::Failed, {}};
    }
    const auto found = files.find(path);
    if (found == files.end()) {
      return {ReadStatus::Missing, {}};
    }
    return {ReadStatus::Complete, found->second};
  }

  bool writeWholeFile(const std::filesystem::path& path,
                      std::span<const std::uint8_t> bytes) override {
    ++writes;
    if (path.empty() || unwritable.count(path) != 0) {
      return false;
    }
    files[path] = Bytes(bytes.begin(), bytes.end());
    return true;
  }

  std::filesystem::path currentDirectory() override { return workingDirectory; }
};

}  // namespace byteshift::testing
