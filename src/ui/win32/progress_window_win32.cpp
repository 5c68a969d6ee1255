#include "ui/win32/progress_window_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "ui/dpi.h"
#include "ui/long_work.h"
#include "ui/win32/dialog_template.h"
#include "ui/win32/system_dpi_win32.h"
#include "ui/win32/wide_text.h"

namespace byteshift::win32 {
namespace {

// A control's place in the client area, in pixels at the system DPI.
struct PixelBox {
  int left;
  int top;
  int width;
  int height;
};

struct ProgressLayout {
  int clientWidth;
  int clientHeight;
  PixelBox name;
  PixelBox counter;  // empty without a counter line
  PixelBox task;
  PixelBox bar;
  PixelBox detail;
  PixelBox button;
};

// In pixels at 96 DPI.
constexpr int kMargin = 12;
constexpr int kTop = 10;
constexpr int kLineHeight = 16;
constexpr int kLineGap = 4;
constexpr int kBarWidth = 256;
constexpr int kBarHeight = 18;
constexpr int kButtonGap = 10;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 24;
constexpr int kBottom = 12;

constexpr DWORD kWindowStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr int kTaskId = 299;
constexpr int kBarId = 300;
constexpr int kNameId = 301;
constexpr int kDetailId = 302;
constexpr int kCounterId = 303;

HFONT guiFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// The size text takes in the controls' font.
SIZE textSize(const std::wstring& text) {
  SIZE size{0, 0};
  const HDC screen = GetDC(nullptr);
  if (screen == nullptr) {
    return size;
  }
  const HGDIOBJ old = SelectObject(screen, guiFont());
  GetTextExtentPoint32W(screen, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  return size;
}

// The lines as wide as the widest texts they get, the bar as wide as they.
ProgressLayout layoutAtSystemDpi(bool withCounter) {
  const int dpi = systemDpi();
  const auto at = [dpi](int pixels) { return scaledToDpi(pixels, dpi); };
  const SIZE name = textSize(toWide(widestFileNameLine()));
  const SIZE counter = withCounter ? textSize(toWide(widestCounterLine())) : SIZE{0, 0};
  const SIZE detail = textSize(toWide(widestDetailLine()));
  const int width = std::max({at(kBarWidth), static_cast<int>(name.cx),
                              static_cast<int>(counter.cx), static_cast<int>(detail.cx)});
  const int line = std::max({at(kLineHeight), static_cast<int>(name.cy),
                             static_cast<int>(counter.cy), static_cast<int>(detail.cy)});
  ProgressLayout layout{};
  layout.clientWidth = width + 2 * at(kMargin);
  layout.name = {at(kMargin), at(kTop), width, line};
  int below = layout.name.top + line + at(kLineGap);
  if (withCounter) {
    layout.counter = {at(kMargin), below, width, line};
    below += line + at(kLineGap);
  }
  layout.task = {at(kMargin), below, width, line};
  layout.bar = {at(kMargin), layout.task.top + line + at(kLineGap), width, at(kBarHeight)};
  layout.detail = {at(kMargin), layout.bar.top + layout.bar.height + at(kLineGap), width, line};
  const int buttonWidth = at(kButtonWidth);
  layout.button = {(layout.clientWidth - buttonWidth) / 2,
                   layout.detail.top + line + at(kButtonGap), buttonWidth, at(kButtonHeight)};
  layout.clientHeight = layout.button.top + layout.button.height + at(kBottom);
  return layout;
}

const std::function<void()>& onCancelOf(HWND window) {
  return *reinterpret_cast<const std::function<void()>*>(GetWindowLongPtrW(window, DWLP_USER));
}

HWND createControl(HWND window, const wchar_t* windowClass, const wchar_t* text, DWORD style,
                   const PixelBox& box, int id) {
  return CreateWindowExW(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, box.left, box.top,
                         box.width, box.height, window,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), nullptr);
}

void setGuiFont(HWND control) {
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(guiFont()), FALSE);
}

// Plain text: a "&" in a file's name is no mnemonic.
void createLine(HWND window, const wchar_t* text, const PixelBox& box, int id) {
  setGuiFont(createControl(window, L"STATIC", text, SS_LEFT | SS_NOPREFIX, box, id));
}

// In this order: a bar has no text of its own, and Windows' accessibility
// names it from the static text just before it among the window's children.
void createControls(HWND window, const wchar_t* task, const wchar_t* fileName,
                    const wchar_t* counter) {
  const ProgressLayout layout = layoutAtSystemDpi(counter != nullptr);
  createLine(window, fileName, layout.name, kNameId);
  if (counter != nullptr) {
    createLine(window, counter, layout.counter, kCounterId);
  }
  createLine(window, task, layout.task, kTaskId);
  const HWND bar = createControl(window, PROGRESS_CLASSW, L"", PBS_SMOOTH, layout.bar, kBarId);
  SendMessageW(bar, PBM_SETRANGE32, 0, kProgressSteps);
  createLine(window, L"", layout.detail, kDetailId);
  setGuiFont(createControl(window, L"BUTTON", L"取消", BS_DEFPUSHBUTTON | WS_TABSTOP, layout.button,
                           IDCANCEL));
}

// What the dialog procedure is handed at its creation.
struct Creation {
  const std::function<void()>* onCancel;
  const wchar_t* task;
  const wchar_t* fileName;
  const wchar_t* counter;  // null: no counter line
};

// Sizes the window for its client area and centres it on its owner.
void placeOverOwner(HWND window) {
  RECT outer{};
  RECT client{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  const ProgressLayout layout = layoutAtSystemDpi(GetDlgItem(window, kCounterId) != nullptr);
  const int width = outer.right - outer.left - client.right + layout.clientWidth;
  const int height = outer.bottom - outer.top - client.bottom + layout.clientHeight;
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
      createControls(window, creation.task, creation.fileName, creation.counter);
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

HWND createProgressWindow(HWND owner, std::wstring_view title, std::wstring_view fileName,
                          std::optional<std::wstring_view> counter,
                          const std::function<void()>& onCancel) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  // The controls are placed in pixels, not from the template's dialog units.
  const DialogTemplate empty(kWindowStyle, title, DialogTemplate::Box{0, 0, 0, 0}, 9,
                             L"MS Shell Dlg");
  const std::wstring task(title);
  const std::wstring name(fileName);
  const std::wstring counterText(counter.value_or(std::wstring_view()));
  const Creation creation{&onCancel, task.c_str(), name.c_str(),
                          counter ? counterText.c_str() : nullptr};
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

void setProgressFileName(HWND window, std::wstring_view fileName) {
  SetDlgItemTextW(window, kNameId, std::wstring(fileName).c_str());
}

void setProgressCounter(HWND window, std::wstring_view counter) {
  SetDlgItemTextW(window, kCounterId, std::wstring(counter).c_str());
}

void setProgressDetail(HWND window, std::wstring_view detail) {
  SetDlgItemTextW(window, kDetailId, std::wstring(detail).c_str());
}

void greyProgressCancel(HWND window) { EnableWindow(GetDlgItem(window, IDCANCEL), FALSE); }

}  // namespace byteshift::win32
