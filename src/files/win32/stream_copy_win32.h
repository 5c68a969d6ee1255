#pragma once

#include <string>

#include "files/win32/file_calls_win32.h"

namespace byteshift::win32 {

// Copies every named data stream of the file at from (such as
// Zone.Identifier, the mark of a download) into a new stream of the same
// name of the file at to. A file system without named streams has none to
// copy. False when any stream cannot be listed, read or written whole.
bool copyNamedStreams(FileCalls& calls, const std::wstring& from, const std::wstring& to);

}  // namespace byteshift::win32
