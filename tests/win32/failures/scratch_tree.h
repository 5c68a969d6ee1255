#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace byteshift::win32::testing {

// The "\\?\" form of an absolute path, which the Windows calls take past
// MAX_PATH characters.
std::wstring extendedPath(const std::filesystem::path& path);

// Creates every missing folder of path, however long it is.
void makeFolders(const std::filesystem::path& path);

// A fresh folder of its own for one test under root, removed with all it holds
// afterwards (read-only files too). Reached through extended paths, so trees
// deeper than MAX_PATH can be made, listed and removed.
class ScratchTree {
 public:
  explicit ScratchTree(const std::filesystem::path& root = std::filesystem::temp_directory_path());
  ~ScratchTree();
  ScratchTree(const ScratchTree&) = delete;
  ScratchTree& operator=(const ScratchTree&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

  // Every file and folder below, relative to the tree; folders end in '\'.
  std::set<std::wstring> entries() const;

 private:
  std::filesystem::path path_;
};

}  // namespace byteshift::win32::testing
