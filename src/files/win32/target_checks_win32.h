#pragma once

#include <windows.h>

#include <string>

#include "files/win32/file_calls_win32.h"
#include "files/win32/file_handle_win32.h"

namespace byteshift::win32 {

// The attributes a rewritten file keeps. Read-only files are never
// rewritten, and the archive bit is set because the contents changed.
inline constexpr DWORD kCarriedAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

inline DWORD carriedAttributes(DWORD original) {
  return (original & kCarriedAttributes) | FILE_ATTRIBUTE_ARCHIVE;
}

inline bool isRewritable(DWORD attributes) {
  return (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// The same, and when not, the last error says why, as a failed call's would:
// what the layer tells the engine the reason by.
inline bool rewritableOrSaysWhy(DWORD attributes) {
  if (isRewritable(attributes)) {
    return true;
  }
  SetLastError((attributes & FILE_ATTRIBUTE_READONLY) != 0 ? ERROR_FILE_READ_ONLY
                                                           : ERROR_INVALID_PARAMETER);
  return false;
}

// Opening for writing fails while another program holds the file open
// without sharing write access, which a rename would not notice.
inline bool othersAllowWriting(FileCalls& calls, const std::wstring& target) {
  return openFile(calls, target, GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL)
      .valid();
}

}  // namespace byteshift::win32
