#pragma once

#include <string>

#include "files/win32/file_calls_win32.h"

namespace byteshift::win32 {

// Gives the file at to the security descriptor of the file at from: its DACL
// as it is, inherited entries and protection from inheritance included; its
// owner and group where the process may set them (elsewhere to keeps its
// own, as a copy made by anyone else would); and its SACL where the process
// may read it. False when the DACL cannot be carried over.
bool copySecurity(FileCalls& calls, const std::wstring& from, const std::wstring& to);

}  // namespace byteshift::win32
