#include "ui/win32/notice_input_win32.h"

#include <cwchar>

namespace byteshift::win32 {
namespace {

// The guard of the box open on this thread; a hook has no other context.
thread_local NoticeInputGuard* active = nullptr;

bool isKeyOrClick(UINT message) {
  const bool key = message >= WM_KEYFIRST && message <= WM_KEYLAST;
  const bool click = message >= WM_LBUTTONDOWN && message <= WM_MOUSELAST &&
                     message != WM_MOUSEWHEEL && message != WM_MOUSEHWHEEL;
  const bool frameClick = message >= WM_NCLBUTTONDOWN && message <= WM_NCXBUTTONDBLCLK;
  return key || click || frameClick;
}

// The message box, or one of its controls: a dialog of its own at the top.
bool isInMessageBox(HWND window) {
  const HWND top = GetAncestor(window, GA_ROOT);
  wchar_t className[8]{};
  return top != nullptr && GetClassNameW(top, className, 8) > 0 &&
         std::wcscmp(className, L"#32770") == 0;
}

}  // namespace

// Notices never nest: each is modal for the whole program.
NoticeInputGuard::NoticeInputGuard() { active = this; }

NoticeInputGuard::~NoticeInputGuard() { active = nullptr; }

LRESULT CALLBACK NoticeInputGuard::onSentMessage(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  // Stamped as the box is about to show, before anyone can see it there.
  if (code == HC_ACTION && active != nullptr && sent->message == WM_WINDOWPOSCHANGING &&
      (reinterpret_cast<const WINDOWPOS*>(sent->lParam)->flags & SWP_SHOWWINDOW) != 0 &&
      (GetWindowLongPtrW(sent->hwnd, GWL_STYLE) & WS_CHILD) == 0 && isInMessageBox(sent->hwnd)) {
    active->input_.onScreen(GetTickCount());
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK NoticeInputGuard::onBoxMessage(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const MSG*>(lParam);
  if (code == MSGF_DIALOGBOX && active != nullptr) {
    // Should the show have gone unseen, the box is on screen once it paints.
    if (message->message == WM_PAINT && isInMessageBox(message->hwnd)) {
      active->input_.onScreen(GetTickCount());
    }
    if (isKeyOrClick(message->message) && !active->input_.answers(message->time)) {
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace byteshift::win32
