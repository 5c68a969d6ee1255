#include "ui/win32/prompt_dialog_win32.h"

#include "ui/win32/dialog_template.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/win32_ids.h"

namespace byteshift::win32 {
namespace {

using Box = DialogTemplate::Box;

DialogTemplate promptTemplate(std::wstring_view title, std::wstring_view prompt) {
  // "MS Shell Dlg" is the system's dialog face: 宋体 on Chinese Windows.
  DialogTemplate dialog(DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, title,
                        Box{0, 0, 180, 64}, 9, L"MS Shell Dlg");
  // The line just before the entry among the dialog's children: Windows names
  // an edit for screen readers by the static text that precedes it.
  dialog.addItem(DialogTemplate::kStatic, SS_LEFT | SS_NOPREFIX, Box{7, 7, 166, 9},
                 static_cast<WORD>(kPromptLineId), prompt);
  dialog.addItem(DialogTemplate::kEdit, ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP,
                 Box{7, 19, 166, 13}, static_cast<WORD>(kPromptEditId), L"");
  dialog.addItem(DialogTemplate::kButton, BS_DEFPUSHBUTTON | WS_TABSTOP, Box{49, 41, 60, 16}, IDOK,
                 L"确认输入(&O)");
  dialog.addItem(DialogTemplate::kButton, BS_PUSHBUTTON | WS_TABSTOP, Box{113, 41, 60, 16},
                 IDCANCEL, L"取消(&C)");
  return dialog;
}

SecretText entryText(HWND dialog) {
  const HWND edit = GetDlgItem(dialog, kPromptEditId);
  const int length = GetWindowTextLengthW(edit);
  if (length <= 0) {
    return {};
  }
  SecretWide text(static_cast<std::size_t>(length) + 1);
  const int copied = GetWindowTextW(edit, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return toSecretUtf8(text);
}

INT_PTR CALLBACK promptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      const HWND edit = GetDlgItem(dialog, kPromptEditId);
      SendMessageW(edit, EM_SETSEL, 0, -1);
      SetFocus(edit);
      return FALSE;  // the focus is set already
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        *reinterpret_cast<SecretText*>(GetWindowLongPtrW(dialog, DWLP_USER)) = entryText(dialog);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {  // also sent for Esc and the close box
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

std::optional<SecretText> runPromptDialog(HWND owner, std::wstring_view title,
                                          std::wstring_view prompt) {
  const DialogTemplate dialog = promptTemplate(title, prompt);
  SecretText entry;
  const INT_PTR answer = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.get(), owner,
                                                 promptProc, reinterpret_cast<LPARAM>(&entry));
  if (answer != IDOK) {
    return std::nullopt;
  }
  return entry;
}

}  // namespace byteshift::win32
