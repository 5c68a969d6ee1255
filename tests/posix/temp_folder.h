#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "files/bytes.h"

namespace byteshift::testing {

// Nothing when the file cannot be opened.
inline Bytes readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    return {};
  }
  Bytes bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

inline void writeFileBytes(const std::filesystem::path& path, const Bytes& bytes,
                           mode_t mode = 0644) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Every value of a byte, then some, so that a stray shift or cut shows.
inline Bytes patternBytes(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 256) & 0xffu);
  }
  return bytes;
}

// What a folder holds, down to the bytes, the mode and the owner of each
// entry, so that a test can tell that a failure touched nothing.
struct EntryState {
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  Bytes contents;
  std::string linkTarget;
  bool operator==(const EntryState&) const = default;
};

inline std::map<std::string, EntryState> folderState(const std::filesystem::path& folder) {
  std::map<std::string, EntryState> state;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat status {};
    if (::lstat(entry.path().c_str(), &status) != 0) {
      continue;
    }
    EntryState& recorded = state[entry.path().lexically_relative(folder).string()];
    recorded.mode = status.st_mode;
    recorded.owner = status.st_uid;
    recorded.group = status.st_gid;
    if (S_ISREG(status.st_mode)) {
      recorded.contents = readFileBytes(entry.path());
    } else if (S_ISLNK(status.st_mode)) {
      recorded.linkTarget = std::filesystem::read_symlink(entry.path()).string();
    }
  }
  return state;
}

inline std::vector<std::string> entryNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline mode_t permissionBits(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

inline bool runningAsRoot() { return ::geteuid() == 0; }

// A fresh folder per test, removed afterwards, and the working directory put
// back as it was.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDirectory_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "byteshift-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }

  void TearDown() override {
    std::filesystem::current_path(savedDirectory_);
    // Folders a test made read-only must open up again to be removed.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
      if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
        ::chmod(entry.path().c_str(), 0700);
      }
    }
    ::chmod(folder.c_str(), 0700);
    std::filesystem::remove_all(folder, ignored);
  }

  std::filesystem::path folder;

 private:
  std::filesystem::path savedDirectory_;
};

}  // namespace byteshift::testing
