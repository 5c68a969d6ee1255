#include "ui/win32/confirm_box_buttons_win32.h"

#include <cwchar>

namespace byteshift::win32 {

LRESULT CALLBACK ConfirmBoxButtons::afterSentMessage(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  wchar_t className[8]{};
  // After the box's own WM_INITDIALOG, which gives the buttons the system's
  // texts and sizes them; 确定 and 取消 fit in any of those sizes.
  if (code == HC_ACTION && sent->message == WM_INITDIALOG &&
      GetClassNameW(sent->hwnd, className, 8) > 0 && std::wcscmp(className, L"#32770") == 0) {
    SetDlgItemTextW(sent->hwnd, IDOK, L"确定");
    SetDlgItemTextW(sent->hwnd, IDCANCEL, L"取消");
    SendMessageW(sent->hwnd, DM_SETDEFID, IDCANCEL, 0);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace byteshift::win32
