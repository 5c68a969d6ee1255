#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace byteshift::win32::testing {

// Top-level windows of the process, visible ones only.
std::vector<HWND> visibleTopLevelWindows(DWORD processId);

// The process's top-level window of the class, visible or not.
HWND findTopLevelWindow(DWORD processId, std::wstring_view className);

// A visible dialog box (class #32770) of the process with this caption.
HWND findDialog(DWORD processId, std::wstring_view caption);

std::wstring classNameOf(HWND window);

// The window's text, read through the window itself so that it also works
// across threads and processes. Empty if the window does not answer.
std::wstring textOf(HWND window);

bool setTextOf(HWND window, std::wstring_view text);

// parent's own child windows, in child order.
std::vector<HWND> childrenOf(HWND parent);

// The first window of the class among parent's children and theirs, or null.
HWND findDescendant(HWND parent, std::wstring_view className);

// The texts of parent's static controls, in child order.
std::vector<std::wstring> staticTextsOf(HWND parent);

// The centre of the window's outer rectangle, on the screen.
POINT centreOf(HWND window);

// Posts rather than sends the click: a button whose handler opens a modal
// dialog would otherwise block the caller until that dialog closed.
bool postClick(HWND button);

std::optional<bool> isChecked(HWND checkBox);

// Sends a message and gives up if the window does not answer in time.
std::optional<LRESULT> sendBounded(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// True once the window's thread is back in a message loop.
bool answersMessages(HWND window);

}  // namespace byteshift::win32::testing
