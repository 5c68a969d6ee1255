#include "ui/win32/long_work_win32.h"

#include "ui/win32/progress_window_win32.h"
#include "ui/win32/wide_text.h"

namespace byteshift::win32 {
namespace {

constexpr const wchar_t* kMessageClass = L"ByteshiftLongWork";
// lParam: the std::function<void()> to run.
constexpr UINT kPostedCall = WM_APP + 1;
constexpr UINT_PTR kDelayTimerId = 1;
// A full queue holds 10,000 messages; the GUI thread soon makes room.
constexpr DWORD kFullQueueWaitMs = 10;

WNDCLASSEXW messageClass(WNDPROC procedure) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kMessageClass;
  return windowClass;
}

}  // namespace

Win32LongWorkToolkit::Win32LongWorkToolkit(HWND owner, bool& busy, TaskbarProgress& taskbar)
    : owner_(owner),
      busy_(busy),
      button_(taskbar, owner),
      messageClass_(messageClass(messageProc)) {
  // A window rather than the thread, so that posts still arrive while a
  // window is dragged or a menu is open: their loops drop thread messages.
  messages_.adopt(CreateWindowExW(0, kMessageClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), this));
}

Win32LongWorkToolkit::~Win32LongWorkToolkit() { taskbar_.reset(); }

void Win32LongWorkToolkit::post(const std::function<void()>& call) {
  while (PostMessageW(messages_.get(), kPostedCall, 0, reinterpret_cast<LPARAM>(&call)) == FALSE) {
    Sleep(kFullQueueWaitMs);
  }
}

void Win32LongWorkToolkit::runLoop(const std::function<void()>& onQuit) {
  std::optional<WPARAM> quit;
  MSG message{};
  while (!stopped_) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) {
      // The loop cannot go on: the work stops at its next chunk.
      onQuit();
      break;
    }
    if (got == 0) {
      quit = message.wParam;
      onQuit();
      continue;
    }
    pumpOne(message);
  }
  if (quit) {
    PostQuitMessage(static_cast<int>(*quit));
  }
}

void Win32LongWorkToolkit::pumpOne(MSG& message) {
  if (window_ && IsDialogMessageW(window_->get(), &message) != FALSE) {
    return;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

void Win32LongWorkToolkit::startTimer(std::chrono::milliseconds delay,
                                      const std::function<void()>& onTimeout) {
  onTimeout_ = &onTimeout;
  SetTimer(messages_.get(), kDelayTimerId, static_cast<UINT>(delay.count()), nullptr);
}

void Win32LongWorkToolkit::stopTimer() { KillTimer(messages_.get(), kDelayTimerId); }

void Win32LongWorkToolkit::blockInput() {
  // The wait cursor at once; the windows keep it through busy.
  busy_ = true;
  cursorBefore_ = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  if (owner_ != nullptr) {
    EnableWindow(owner_, FALSE);
  }
}

void Win32LongWorkToolkit::unblockInput() {
  if (owner_ != nullptr) {
    EnableWindow(owner_, TRUE);
  }
  busy_ = false;
  SetCursor(cursorBefore_);
}

bool Win32LongWorkToolkit::showWindow(std::string_view title, std::string_view fileName,
                                      std::optional<std::string_view> counter,
                                      const std::function<void()>& onCancel) {
  const std::optional<std::wstring> counterText =
      counter ? std::optional<std::wstring>(toWide(*counter)) : std::nullopt;
  const HWND window = createProgressWindow(
      owner_, toWide(title), toWide(fileName),
      counterText ? std::optional<std::wstring_view>(*counterText) : std::nullopt, onCancel);
  if (window == nullptr) {
    return false;
  }
  window_.emplace(window);
  showProgressWindow(window);
  taskbar_.emplace(&button_);
  return true;
}

void Win32LongWorkToolkit::setWindowStep(int step) {
  if (window_) {
    setProgressStep(window_->get(), step);
  }
  if (taskbar_) {
    taskbar_->step(step);
  }
}

void Win32LongWorkToolkit::setWindowFileName(std::string_view fileName) {
  if (window_) {
    setProgressFileName(window_->get(), toWide(fileName));
  }
}

void Win32LongWorkToolkit::setWindowCounter(std::string_view counter) {
  if (window_) {
    setProgressCounter(window_->get(), toWide(counter));
  }
}

void Win32LongWorkToolkit::setWindowDetail(std::string_view detail) {
  if (window_) {
    setProgressDetail(window_->get(), toWide(detail));
  }
}

void Win32LongWorkToolkit::greyCancel() {
  if (window_) {
    greyProgressCancel(window_->get());
  }
  // The work only finishes its chunk now: the button no longer says it runs.
  if (taskbar_) {
    taskbar_->stop();
  }
}

void Win32LongWorkToolkit::destroyWindow() {
  taskbar_.reset();
  window_.reset();
}

void Win32LongWorkToolkit::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kPostedCall) {
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
  } else if (message == WM_TIMER && wParam == kDelayTimerId) {
    KillTimer(messages_.get(), kDelayTimerId);
    if (onTimeout_ != nullptr) {
      (*onTimeout_)();
    }
  }
}

LRESULT CALLBACK Win32LongWorkToolkit::messageProc(HWND window, UINT message, WPARAM wParam,
                                                   LPARAM lParam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(
        window, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  auto* const toolkit =
      reinterpret_cast<Win32LongWorkToolkit*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (toolkit != nullptr && (message == kPostedCall || message == WM_TIMER)) {
    // No exception may cross back into the system; the run goes on without
    // whatever failed, a window most likely.
    try {
      toolkit->onMessage(message, wParam, lParam);
    } catch (...) {
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace byteshift::win32
