#pragma once

#include <windows.h>

#include <functional>
#include <string_view>

namespace byteshift::win32 {

// The progress window of a long rewrite: a #32770 dialog captioned title,
// owned by owner, with title again as a static text over a msctls_progress32
// bar from 0 to kProgressSteps, which it names for screen readers, and one
// 取消 button (IDCANCEL, also sent for Esc and the close box) that calls
// onCancel, which must outlive the window. Created hidden; null if it could
// not be made.
HWND createProgressWindow(HWND owner, std::wstring_view title,
                          const std::function<void()>& onCancel);

// Sizes the window for the system DPI, centres it on its owner but within the
// owner's screen, shows it and gives 取消 the focus.
void showProgressWindow(HWND window);

void setProgressStep(HWND window, int step);

// Greys 取消, to show the cancel was taken while the work ends its chunk.
void greyProgressCancel(HWND window);

}  // namespace byteshift::win32
