#pragma once

#include <windows.h>

#include "files/win32/file_calls_win32.h"

namespace byteshift::win32 {

// Whether the open file belongs to the user this process runs as: its owner
// is the token's user, or the owner the token gives what it makes (which is
// the Administrators group for an elevated administrator's). False when the
// owner cannot be read: a file that cannot be shown to be ours is not.
// The handle must have been opened with READ_CONTROL.
bool ownedByThisUser(FileCalls& calls, HANDLE file);

}  // namespace byteshift::win32
