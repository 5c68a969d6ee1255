#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace byteshift::e2e {

// How long any one step of the program may take before the case fails.
inline constexpr std::chrono::milliseconds kStepLimit{10000};

// Polls probe until it gives a true value or limit has passed; returns its
// last result either way.
template <typename Probe>
auto waitFor(Probe probe, std::chrono::milliseconds limit = kStepLimit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto result = probe();
    if (result || std::chrono::steady_clock::now() >= deadline) {
      return result;
    }
    Sleep(20);
  }
}

// Top-level windows of the process, visible ones only.
std::vector<HWND> visibleTopLevelWindows(DWORD processId);

// The process's top-level window of the class, visible or not.
HWND findTopLevelWindow(DWORD processId, std::wstring_view className);

// A visible dialog box (class #32770) of the process with this caption.
HWND findDialog(DWORD processId, std::wstring_view caption);

std::wstring classNameOf(HWND window);

// The window's text, read through the window itself so that it also works
// across processes. Empty if the window does not answer.
std::wstring textOf(HWND window);

bool setTextOf(HWND window, std::wstring_view text);

// The first window of the class among parent's children and theirs, or null.
HWND findDescendant(HWND parent, std::wstring_view className);

// The texts of parent's static controls, in child order.
std::vector<std::wstring> staticTextsOf(HWND parent);

// Posts rather than sends the click: a button whose handler opens a modal
// dialog would otherwise block the driver until that dialog closed.
bool postClick(HWND button);

std::optional<bool> isChecked(HWND checkBox);

// Sends a message and gives up if the window does not answer in time.
std::optional<LRESULT> sendBounded(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// True once the window's thread is back in a message loop.
bool answersMessages(HWND window);

}  // namespace byteshift::e2e
