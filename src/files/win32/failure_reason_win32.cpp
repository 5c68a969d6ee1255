#include "files/win32/failure_reason_win32.h"

namespace byteshift::win32 {

FailureReason failureReasonOf(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_FILE_READ_ONLY:  // the read-only attribute (target_checks_win32.h)
    case ERROR_WRITE_PROTECT:
      return FailureReason::ReadOnly;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return FailureReason::InUse;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FailureReason::NoSpace;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return FailureReason::Gone;
    default:
      return FailureReason::Unreadable;
  }
}

FailureReason failureReasonNow() { return failureReasonOf(GetLastError()); }

}  // namespace byteshift::win32
