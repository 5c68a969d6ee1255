#pragma once

#include <windows.h>

#include <string_view>

#include "ui/ui_services.h"

namespace byteshift::win32 {

// Runs work on a worker thread while this (the GUI) thread keeps handling
// messages, and returns its result. Owner is disabled for the whole run, and
// after a moment a progress window over it offers to cancel.
RewriteStatus runWithProgressWindow(HWND owner, std::wstring_view title,
                                    const UiServices::LongWork& work);

}  // namespace byteshift::win32
