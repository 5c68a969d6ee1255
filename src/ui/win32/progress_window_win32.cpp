#include "ui/win32/progress_window_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "ui/dpi.h"
#include "ui/long_work.h"
#include "ui/win32/dialog_template.h"
#include "ui/win32/system_dpi_win32.h"

namespace byteshift::win32 {
namespace {

// The window's geometry in pixels at 96 DPI, scaled to the system DPI.
struct PixelBox {
  int left;
  int top;
  int width;
  int height;
};

struct ProgressLayout {
  int clientWidth;
  int clientHeight;
  PixelBox task;
  PixelBox bar;
  PixelBox button;
};

constexpr ProgressLayout kLayout{
    .clientWidth = 280,
    .clientHeight = 96,
    .task = {12, 10, 256, 16},
    .bar = {12, 30, 256, 18},
    .button = {100, 60, 80, 24},
};

constexpr DWORD kWindowStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr int kTaskId = 299;
constexpr int kBarId = 300;

const std::function<void()>& onCancelOf(HWND window) {
  return *reinterpret_cast<const std::function<void()>*>(GetWindowLongPtrW(window, DWLP_USER));
}

HWND createControl(HWND window, const wchar_t* windowClass, const wchar_t* text, DWORD style,
                   const PixelBox& box, int id) {
  const int dpi = systemDpi();
  return CreateWindowExW(
      0, windowClass, text, WS_CHILD | WS_VISIBLE | style, scaledToDpi(box.left, dpi),
      scaledToDpi(box.top, dpi), scaledToDpi(box.width, dpi), scaledToDpi(box.height, dpi), window,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

void setGuiFont(HWND control) {
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
               FALSE);
}

// In this order: a bar has no text of its own, and Windows' accessibility
// names it from the static text just before it among the window's children.
void createControls(HWND window, const wchar_t* task) {
  setGuiFont(createControl(window, L"STATIC", task, SS_LEFT | SS_NOPREFIX, kLayout.task, kTaskId));
  const HWND bar = createControl(window, PROGRESS_CLASSW, L"", PBS_SMOOTH, kLayout.bar, kBarId);
  SendMessageW(bar, PBM_SETRANGE32, 0, kProgressSteps);
  setGuiFont(createControl(window, L"BUTTON", L"取消", BS_DEFPUSHBUTTON | WS_TABSTOP,
                           kLayout.button, IDCANCEL));
}

// What the dialog procedure is handed at its creation.
struct Creation {
  const std::function<void()>* onCancel;
  const wchar_t* task;
};

// Sizes the window for its client area and centres it on its owner.
void placeOverOwner(HWND window) {
  RECT outer{};
  RECT client{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  const int dpi = systemDpi();
  const int width = outer.right - outer.left - client.right + scaledToDpi(kLayout.clientWidth, dpi);
  const int height =
      outer.bottom - outer.top - client.bottom + scaledToDpi(kLayout.clientHeight, dpi);
  RECT owner{};
  GetWindowRect(GetWindow(window, GW_OWNER), &owner);
  int left = owner.left + (owner.right - owner.left - width) / 2;
  int top = owner.top + (owner.bottom - owner.top - height) / 2;
  // Wider than its owner: kept on the owner's screen when that is at an edge.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromRect(&owner, MONITOR_DEFAULTTONEAREST), &monitor) != FALSE) {
    const RECT& area = monitor.rcWork;
    left =
        std::max(static_cast<int>(area.left), std::min(left, static_cast<int>(area.right) - width));
    top =
        std::max(static_cast<int>(area.top), std::min(top, static_cast<int>(area.bottom) - height));
  }
  SetWindowPos(window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK progressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto& creation = *reinterpret_cast<const Creation*>(lParam);
      SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(creation.onCancel));
      createControls(window, creation.task);
      return FALSE;  // hidden: the focus stays where it is until shown
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {  // also sent for Esc and the close box
        onCancelOf(window)();
      }
      return TRUE;
    case WM_SETCURSOR:
      // Still clickable, but busy.
      SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
      SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

HWND createProgressWindow(HWND owner, std::wstring_view title,
                          const std::function<void()>& onCancel) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  // The controls are placed in pixels, not from the template's dialog units.
  const DialogTemplate empty(kWindowStyle, title, DialogTemplate::Box{0, 0, 0, 0}, 9,
                             L"MS Shell Dlg");
  const std::wstring task(title);
  const Creation creation{&onCancel, task.c_str()};
  return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), empty.get(), owner, progressProc,
                                    reinterpret_cast<LPARAM>(&creation));
}

void showProgressWindow(HWND window) {
  placeOverOwner(window);
  ShowWindow(window, SW_SHOW);
  SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(window, IDCANCEL)), TRUE);
}

void setProgressStep(HWND window, int step) {
  SendDlgItemMessageW(window, kBarId, PBM_SETPOS, static_cast<WPARAM>(step), 0);
}

void greyProgressCancel(HWND window) { EnableWindow(GetDlgItem(window, IDCANCEL), FALSE); }

}  // namespace byteshift::win32
