#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "files/file_layer.h"
#include "files/win32/file_calls_win32.h"

namespace byteshift::win32 {

files::FileIdentity identityFrom(const BY_HANDLE_FILE_INFORMATION& information);

// What an open handle shows, if it is a file on a disk (not a pipe, a
// console or a device such as NUL).
std::optional<BY_HANDLE_FILE_INFORMATION> diskFileInformation(FileCalls& calls, HANDLE file);

struct LookedAt {
  std::optional<BY_HANDLE_FILE_INFORMATION> information;
  // Why nothing could be opened there; ERROR_SUCCESS when something was.
  DWORD openError = ERROR_SUCCESS;
};

// What path names now, looked at through a handle that reads attributes
// only, so that no holder's sharing keeps it out and it keeps nobody out.
LookedAt lookAt(FileCalls& calls, const std::wstring& path);

}  // namespace byteshift::win32
