#include "ui/win32/progress_run_win32.h"

#include <optional>
#include <thread>
#include <utility>

#include "ui/progress_step.h"
#include "ui/win32/progress_window_win32.h"

namespace byteshift::win32 {
namespace {

// Owns the progress window; destroys it unless it is already gone.
class ProgressWindow {
 public:
  ProgressWindow(HWND owner, std::wstring_view title, ProgressState& state)
      : window_(createProgressWindow(owner, title, state)) {}
  ~ProgressWindow() {
    if (window_ != nullptr && IsWindow(window_) != FALSE) {
      DestroyWindow(window_);
    }
  }
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  HWND get() const { return window_; }

 private:
  HWND window_;
};

// Keeps a window from taking input for as long as it lives. Declared after
// the progress window, so the owner is enabled again before its modal window
// goes and the activation returns to it.
class DisabledWindow {
 public:
  explicit DisabledWindow(HWND window) : window_(window) {
    if (window_ != nullptr) {
      EnableWindow(window_, FALSE);
    }
  }
  ~DisabledWindow() {
    if (window_ != nullptr) {
      EnableWindow(window_, TRUE);
    }
  }
  DisabledWindow(const DisabledWindow&) = delete;
  DisabledWindow& operator=(const DisabledWindow&) = delete;

 private:
  HWND window_;
};

// The hook the work calls on the worker thread: it tells the window where the
// bar stands, only when that changes, and answers whether to go on.
RewriteProgress progressHook(HWND window, ProgressState& state) {
  return [window, &state, last = -1](std::uint64_t done, std::uint64_t total) mutable {
    const int position = progressStep(done, total, kProgressRange);
    if (position != last) {
      last = position;
      PostMessageW(window, kProgressPositionMessage, static_cast<WPARAM>(position), 0);
    }
    return !state.cancelRequested.load();
  };
}

RewriteStatus runGuarded(const UiServices::LongWork& work, const RewriteProgress& progress) {
  // Nothing may leave the worker thread; whatever went wrong left the file as
  // it was.
  try {
    return work(progress);
  } catch (...) {
    return RewriteStatus::Failed;
  }
}

// Hands the result to the GUI thread, which waits for it: retried while the
// queue is full, and sent to the thread itself should the window be gone.
void reportResult(HWND window, DWORD guiThread, RewriteStatus result) {
  const auto status = static_cast<WPARAM>(result);
  for (;;) {
    const BOOL posted = IsWindow(window) != FALSE
                            ? PostMessageW(window, kWorkFinishedMessage, status, 0)
                            : PostThreadMessageW(guiThread, kWorkFinishedMessage, status, 0);
    if (posted != FALSE) {
      return;
    }
    Sleep(10);
  }
}

// The worker's whole life: the work, then its result back to the window.
void runWorker(const UiServices::LongWork& work, HWND window, DWORD guiThread,
               ProgressState& state) {
  reportResult(window, guiThread, runGuarded(work, progressHook(window, state)));
}

// Handles this thread's messages until the worker has reported back. A quit
// asked for meanwhile cancels the work and is passed on once it has ended.
void pumpUntilFinished(HWND window, ProgressState& state) {
  std::optional<WPARAM> quit;
  MSG message{};
  while (!state.finished) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) {
      state.cancelRequested = true;
      break;
    }
    if (got == 0) {
      quit = message.wParam;
      state.cancelRequested = true;
      continue;
    }
    if (message.hwnd == nullptr && message.message == kWorkFinishedMessage) {
      state.result = static_cast<RewriteStatus>(message.wParam);
      state.finished = true;
      continue;
    }
    if (IsDialogMessageW(window, &message) == FALSE) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  if (quit) {
    PostQuitMessage(static_cast<int>(*quit));
  }
}

}  // namespace

RewriteStatus runWithProgressWindow(HWND owner, std::wstring_view title,
                                    const UiServices::LongWork& work) {
  ProgressState state;
  const ProgressWindow window(owner, title, state);
  if (window.get() == nullptr) {
    return RewriteStatus::Failed;
  }
  const DisabledWindow disabled(owner);
  {
    std::jthread worker;
    try {
      worker = std::jthread(runWorker, std::cref(work), window.get(), GetCurrentThreadId(),
                            std::ref(state));
    } catch (...) {
      return RewriteStatus::Failed;
    }
    pumpUntilFinished(window.get(), state);
  }  // joined: it touches nothing of ours after this
  return state.finished ? state.result : RewriteStatus::Failed;
}

}  // namespace byteshift::win32
