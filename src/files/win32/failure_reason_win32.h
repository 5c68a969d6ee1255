#pragma once

#include <windows.h>

#include "files/file_services.h"

namespace byteshift::win32 {

// What a Windows error tells of why a file was left as it was.
FailureReason failureReasonOf(DWORD error);

// The same of the thread's last error as it is now.
FailureReason failureReasonNow();

}  // namespace byteshift::win32
