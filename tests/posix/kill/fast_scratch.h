#pragma once

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace byteshift::testing {

// A kill loses nothing from the page cache, so the disk's speed tells nothing
// in these tests: a memory-backed folder, where there is one with room, keeps
// their loops short. Points TMPDIR there for the object's life.
class FastScratch {
 public:
  explicit FastScratch(std::uint64_t room) {
    const char* saved = std::getenv("TMPDIR");
    saved_ = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("TMPDIR", fastestFolder(room).c_str(), 1);
  }
  ~FastScratch() {
    if (saved_) {
      ::setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  FastScratch(const FastScratch&) = delete;
  FastScratch& operator=(const FastScratch&) = delete;

 private:
  static std::filesystem::path fastestFolder(std::uint64_t room) {
    const std::filesystem::path memory = "/dev/shm";
    struct statvfs space {};
    if (::statvfs(memory.c_str(), &space) == 0 &&
        static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize > room &&
        ::access(memory.c_str(), W_OK) == 0) {
      return memory;
    }
    return std::filesystem::temp_directory_path();
  }

  std::optional<std::string> saved_;
};

}  // namespace byteshift::testing
