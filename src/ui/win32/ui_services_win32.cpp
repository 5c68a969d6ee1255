#include "ui/win32/ui_services_win32.h"

#include "ui/win32/confirm_box_buttons_win32.h"
#include "ui/win32/long_work_win32.h"
#include "ui/win32/notice_input_win32.h"
#include "ui/win32/open_file_dialog_win32.h"
#include "ui/win32/prompt_dialog_win32.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/win32_ids.h"

namespace byteshift::win32 {

void Win32UiServices::attachMainWindow(HWND window) {
  mainWindow_ = window;
  // An elevated program hears the shell, which runs unelevated, only so.
  ChangeWindowMessageFilterEx(window, taskbarButtonCreatedMessage(), MSGFLT_ALLOW, nullptr);
}

std::optional<SecretText> Win32UiServices::promptText(std::string_view title,
                                                      std::string_view prompt) {
  return runPromptDialog(mainWindow_, toWide(title), toWide(prompt));
}

void Win32UiServices::showNotice(std::string_view text) { runMessageBox(text, MB_OK); }

bool Win32UiServices::confirm(std::string_view text) {
  // Enter on the default 取消, Esc and the close box all give IDCANCEL.
  const ConfirmBoxButtons buttons;
  return runMessageBox(text, MB_OKCANCEL | MB_DEFBUTTON2) == IDOK;
}

int Win32UiServices::runMessageBox(std::string_view text, UINT buttons) {
  int answer = 0;
  {
    // No owner, and task-modal: every window of the program is blocked.
    const NoticeInputGuard earlyInput;
    answer = MessageBoxW(nullptr, toWide(text).c_str(), kNoticeCaption, buttons | MB_TASKMODAL);
  }
  // An ownerless box hands the activation back to no one, so the keyboard
  // would not reach the main window until it is clicked.
  if (mainWindow_ != nullptr && IsWindowVisible(mainWindow_) != FALSE) {
    SetForegroundWindow(mainWindow_);
  }
  return answer;
}

std::optional<std::filesystem::path> Win32UiServices::chooseFileToOpen() {
  return runOpenFileDialog(mainWindow_, fileDialog_);
}

RewriteStatus Win32UiServices::runWithProgress(std::string_view title,
                                               const std::filesystem::path& file,
                                               const LongWork& work) {
  Win32LongWorkToolkit toolkit(mainWindow_, busy_, taskbar_);
  if (!toolkit.ready()) {
    return RewriteStatus::Failed;
  }
  return runLongWork(toolkit, title, file, work);
}

RewriteStatus Win32UiServices::runBatchWithProgress(std::string_view title, const BatchWork& work) {
  Win32LongWorkToolkit toolkit(mainWindow_, busy_, taskbar_);
  if (!toolkit.ready()) {
    return RewriteStatus::Failed;
  }
  return runBatchLongWork(toolkit, title, work);
}

bool Win32UiServices::showBusyCursor() const {
  if (busy_) {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  }
  return busy_;
}

HWND Win32UiServices::control(ControlId id) const {
  const auto found = toggles_.find(id);
  if (mainWindow_ == nullptr || found == toggles_.end()) {
    return nullptr;
  }
  return GetDlgItem(mainWindow_, found->second);
}

bool Win32UiServices::isChecked(ControlId id) {
  return SendMessageW(control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32UiServices::setChecked(ControlId id, bool checked) {
  // BM_SETCHECK sends no BN_CLICKED, so no handler runs.
  SendMessageW(control(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

}  // namespace byteshift::win32
