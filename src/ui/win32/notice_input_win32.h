#pragma once

#include <windows.h>

#include "ui/notice_input.h"

namespace byteshift::win32 {

// A hook of this thread, removed when it goes.
class ThreadHook {
 public:
  ThreadHook(int type, HOOKPROC procedure)
      : hook_(SetWindowsHookExW(type, procedure, nullptr, GetCurrentThreadId())) {}
  ~ThreadHook() {
    if (hook_ != nullptr) {
      UnhookWindowsHookEx(hook_);
    }
  }
  ThreadHook(const ThreadHook&) = delete;
  ThreadHook& operator=(const ThreadHook&) = delete;

 private:
  HHOOK hook_;
};

// For the life of one message box on this thread: the keys and clicks its
// loop is handed that were made before the box was shown are dropped, so
// that input meant for the window before it, still queued or on its way from
// the window system, cannot dismiss it. Windows stamps each of them with the
// time it was made, which is compared with the time the box was shown.
class NoticeInputGuard {
 public:
  NoticeInputGuard();
  ~NoticeInputGuard();
  NoticeInputGuard(const NoticeInputGuard&) = delete;
  NoticeInputGuard& operator=(const NoticeInputGuard&) = delete;

 private:
  static LRESULT CALLBACK onSentMessage(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK onBoxMessage(int code, WPARAM wParam, LPARAM lParam);

  NoticeInput input_;
  // Sees the box shown, in the call that shows it.
  ThreadHook showHook_{WH_CALLWNDPROC, onSentMessage};
  // Sees each message the box's loop takes, before the box does.
  ThreadHook filterHook_{WH_MSGFILTER, onBoxMessage};
};

}  // namespace byteshift::win32
