#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "files/file_layer.h"

namespace byteshift::posix {

inline constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;

// Device and inode, the size, the last write to the nanosecond, and the
// number of names.
inline files::FileIdentity identityFromStatus(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::uint64_t>(status.st_size),
          static_cast<std::uint64_t>(status.st_mtim.tv_sec) * kNanosecondsPerSecond +
              static_cast<std::uint64_t>(status.st_mtim.tv_nsec),
          static_cast<std::uint64_t>(status.st_nlink)};
}

// What the open file is now.
std::optional<files::FileIdentity> identityOfOpenFile(int descriptor);

// What the name in the folder holds now, a symlink not followed.
std::optional<files::FileIdentity> identityOfName(int folder, const std::string& name);

}  // namespace byteshift::posix
