#pragma once

#include <windows.h>

#include <atomic>

#include "ui/win32/ui_services_win32.h"

namespace byteshift::win32::testing {

// A plain top-level window standing in for the program's main window, with
// two push buttons, that counts what it handles. It is taller than the
// program's, so that its buttons stay clear of the progress window centred
// on it.
class StandInMainWindow {
 public:
  static constexpr int kEncryptButtonId = 100;
  static constexpr int kDecryptButtonId = 101;
  // Counted when it arrives: a marker posted after other messages shows that
  // they were taken from the queue.
  static constexpr UINT kMarkerMessage = WM_APP + 7;
  // Posted again each time it arrives, while a post is kept waiting.
  static constexpr UINT kWaitingPostMessage = WM_APP + 8;

  StandInMainWindow();
  ~StandInMainWindow();
  StandInMainWindow(const StandInMainWindow&) = delete;
  StandInMainWindow& operator=(const StandInMainWindow&) = delete;

  HWND get() const { return window_; }
  HWND button(int id) const { return GetDlgItem(window_, id); }

  // Takes its cursor from ui while it is busy, as the program's window does.
  void takeCursorFrom(const Win32UiServices& ui) { ui_ = &ui; }

  // Keeps a posted message waiting in the queue of the window's thread, or
  // stops. Windows makes no WM_TIMER (nor WM_PAINT) while one waits, as when
  // posts keep coming.
  void keepAPostWaiting(bool keep);

  // A click's button coming up over the window while it was disabled, as
  // Windows tells the window: WM_SETCURSOR with HTERROR.
  std::atomic<int> refusedClicks{0};
  std::atomic<int> encryptClicks{0};
  std::atomic<int> decryptClicks{0};
  std::atomic<int> paints{0};
  std::atomic<int> timerTicks{0};
  std::atomic<int> markers{0};

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void onCommand(WPARAM wParam);

  HWND window_ = nullptr;
  const Win32UiServices* ui_ = nullptr;
  std::atomic<bool> keepPosting_{false};
};

}  // namespace byteshift::win32::testing
