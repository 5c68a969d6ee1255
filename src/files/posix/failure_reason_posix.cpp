#include "files/posix/failure_reason_posix.h"

#include <cerrno>

namespace byteshift::posix {

FailureReason failureReasonOf(int error) {
  switch (error) {
    case EROFS:
    case EACCES:
    case EPERM:
      return FailureReason::ReadOnly;
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:  // a lock or a lease that another program holds
      return FailureReason::InUse;
    case ENOSPC:
    case EDQUOT:
      return FailureReason::NoSpace;
    case ENOENT:
      return FailureReason::Gone;
    default:
      return FailureReason::Unreadable;
  }
}

FailureReason failureReasonNow() { return failureReasonOf(errno); }

}  // namespace byteshift::posix
