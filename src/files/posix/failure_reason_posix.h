#pragma once

#include "files/file_services.h"

namespace byteshift::posix {

// What an errno tells of why a file was left as it was.
FailureReason failureReasonOf(int error);

// The same of errno as it is now.
FailureReason failureReasonNow();

}  // namespace byteshift::posix
