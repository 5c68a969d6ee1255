#include "stand_in_main_window.h"

namespace byteshift::win32::testing {
namespace {

constexpr const wchar_t* kStandInClass = L"ByteshiftStandInMain";
constexpr UINT_PTR kTickTimerId = 7;
constexpr UINT kTickMs = 20;

// Centred on a 1024 x 768 screen.
constexpr RECT kFrame{405, 234, 405 + 214, 234 + 300};

void addButton(HWND window, const wchar_t* caption, int left, int id) {
  CreateWindowExW(0, L"BUTTON", caption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, left, 20, 80, 30,
                  window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                  GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

StandInMainWindow::StandInMainWindow() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kStandInClass;
  RegisterClassExW(&windowClass);  // fails harmlessly once registered
  window_ =
      CreateWindowExW(0, kStandInClass, L"", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, kFrame.left,
                      kFrame.top, kFrame.right - kFrame.left, kFrame.bottom - kFrame.top, nullptr,
                      nullptr, GetModuleHandleW(nullptr), this);
  addButton(window_, L"加密", 20, kEncryptButtonId);
  addButton(window_, L"解密", 110, kDecryptButtonId);
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
  SetForegroundWindow(window_);
  SetTimer(window_, kTickTimerId, kTickMs, nullptr);
}

StandInMainWindow::~StandInMainWindow() {
  if (window_ != nullptr && IsWindow(window_) != FALSE) {
    DestroyWindow(window_);
  }
}

void StandInMainWindow::keepAPostWaiting(bool keep) {
  if (!keepPosting_.exchange(keep) && keep) {
    PostMessageW(window_, kWaitingPostMessage, 0, 0);
  }
}

void StandInMainWindow::onCommand(WPARAM wParam) {
  if (HIWORD(wParam) != BN_CLICKED) {
    return;
  }
  if (LOWORD(wParam) == kEncryptButtonId) {
    ++encryptClicks;
  } else if (LOWORD(wParam) == kDecryptButtonId) {
    ++decryptClicks;
  }
}

LRESULT CALLBACK StandInMainWindow::windowProc(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(
        window, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  auto* self = reinterpret_cast<StandInMainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  switch (message) {
    case WM_COMMAND:
      self->onCommand(wParam);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      ++self->paints;
      return 0;
    }
    case WM_TIMER:
      ++self->timerTicks;
      return 0;
    case kMarkerMessage:
      ++self->markers;
      return 0;
    case kWaitingPostMessage:
      if (self->keepPosting_) {
        PostMessageW(window, kWaitingPostMessage, 0, 0);
      }
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == static_cast<WORD>(HTERROR) && HIWORD(lParam) == WM_LBUTTONUP) {
        ++self->refusedClicks;
      }
      if (self->ui_ != nullptr && self->ui_->showBusyCursor()) {
        return TRUE;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace byteshift::win32::testing
