#pragma once

#include <sys/stat.h>

#include "files/posix/rewrite_target.h"

namespace byteshift::posix {

// Gives the open temp the owner, group, extended attributes (the ACLs among
// them) and mode (set-ID and sticky bits too) of the target's file, or the
// mode a new file gets under the umask when there is no such file. False
// when any of them cannot be carried over, or the target's name no longer
// holds the file that was checked.
bool carryOverMetadata(int temp, const PosixTarget& target);

// The mode a new file gets under the process's umask.
mode_t newFileMode();

}  // namespace byteshift::posix
