#pragma once

#include <windows.h>

#include "ui/win32/notice_input_win32.h"

namespace byteshift::win32 {

// For the life of one MB_OKCANCEL message box on this thread: its buttons say
// 确定 and 取消 whatever the system's language, where MessageBoxW would show
// the system's own texts (OK and Cancel under an English Windows), and 取消
// is the dialog's default, which MB_DEFBUTTON2 alone leaves to IDOK under
// Wine. Set as the box's dialog is made, before it shows.
class ConfirmBoxButtons {
 public:
  ConfirmBoxButtons() = default;
  ConfirmBoxButtons(const ConfirmBoxButtons&) = delete;
  ConfirmBoxButtons& operator=(const ConfirmBoxButtons&) = delete;

 private:
  static LRESULT CALLBACK afterSentMessage(int code, WPARAM wParam, LPARAM lParam);

  // Sees the box's WM_INITDIALOG once the box has handled it.
  ThreadHook hook_{WH_CALLWNDPROCRET, afterSentMessage};
};

}  // namespace byteshift::win32
