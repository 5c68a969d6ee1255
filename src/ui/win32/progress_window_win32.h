#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string_view>

namespace byteshift::win32 {

// The progress window of a long rewrite: a #32770 dialog captioned title,
// owned by owner, with a static text of fileName, for a batch a static text
// of counter under it, then title again as a
// static text over a msctls_progress32 bar from 0 to kProgressSteps, which it
// names for screen readers, an empty static text under the bar for
// setProgressDetail, and one 取消 button (IDCANCEL, also sent for Esc and the
// close box) that calls onCancel, which must outlive the window. Its lines
// are as wide as the widest text the runner gives them. Created hidden; null
// if it could not be made.
HWND createProgressWindow(HWND owner, std::wstring_view title, std::wstring_view fileName,
                          std::optional<std::wstring_view> counter,
                          const std::function<void()>& onCancel);

// Sizes the window for the system DPI, centres it on its owner but within the
// owner's screen, shows it and gives 取消 the focus.
void showProgressWindow(HWND window);

void setProgressStep(HWND window, int step);
void setProgressFileName(HWND window, std::wstring_view fileName);
// Only a batch's window has the counter line.
void setProgressCounter(HWND window, std::wstring_view counter);
void setProgressDetail(HWND window, std::wstring_view detail);

// Greys 取消, to show the cancel was taken while the work ends its chunk.
void greyProgressCancel(HWND window);

}  // namespace byteshift::win32
