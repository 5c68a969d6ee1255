#pragma once

#include <sys/stat.h>

#include <optional>

namespace byteshift::posix {

// Gives the open file the owner, group and mode (set-ID and sticky bits too)
// of original, or the mode a new file gets under the umask when there is no
// original.
bool carryOverMetadata(int descriptor, const std::optional<struct stat>& original);

// The mode a new file gets under the process's umask.
mode_t newFileMode();

}  // namespace byteshift::posix
