#pragma once

#include <windows.h>

#include "files/win32/file_calls_win32.h"

namespace byteshift::win32 {

// Virus scanners and indexers open a file for a moment right after it is
// written; such a clash is worth a few brief retries.
inline bool isTransientClash(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
         error == ERROR_LOCK_VIOLATION;
}

// Runs attempt until it returns true, retrying only after a transient clash.
// On failure the last error is that of the final attempt.
template <typename Attempt>
bool retryTransient(FileCalls& calls, Attempt attempt) {
  constexpr int kAttempts = 5;
  constexpr DWORD kPauseStepMs = 25;
  for (int round = 1;; ++round) {
    if (attempt()) {
      return true;
    }
    const DWORD error = GetLastError();
    if (round == kAttempts || !isTransientClash(error)) {
      SetLastError(error);
      return false;
    }
    calls.pause(kPauseStepMs * static_cast<DWORD>(round));
  }
}

}  // namespace byteshift::win32
