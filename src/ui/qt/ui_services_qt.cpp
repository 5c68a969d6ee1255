#include "ui/qt/ui_services_qt.h"

#include "ui/qt/launcher_entry_qt.h"
#include "ui/qt/long_work_qt.h"
#include "ui/qt/notice_box_qt.h"
#include "ui/qt/open_file_dialog_qt.h"
#include "ui/qt/password_prompt_qt.h"
#include "ui/qt/utf8_text_qt.h"

namespace byteshift {

void QtUiServices::attachToggle(ControlId control, QAbstractButton& button) {
  toggles_[control] = &button;
}

std::optional<SecretText> QtUiServices::promptText(std::string_view title,
                                                   std::string_view prompt) {
  PasswordPrompt dialog(toQString(title), toQString(prompt));
  return dialog.ask();
}

void QtUiServices::showNotice(std::string_view text) { runNoticeBox(toQString(text)); }

bool QtUiServices::confirm(std::string_view text) { return runConfirmBox(toQString(text)); }

std::optional<std::filesystem::path> QtUiServices::chooseFileToOpen() {
  return runOpenFileDialog(fileDialog_);
}

RewriteStatus QtUiServices::runWithProgress(std::string_view title,
                                            const std::filesystem::path& file,
                                            const LongWork& work) {
  QtLongWorkToolkit toolkit(mainWindow_.data(), launcher());
  return runLongWork(toolkit, title, file, work);
}

RewriteStatus QtUiServices::runBatchWithProgress(std::string_view title, const BatchWork& work) {
  QtLongWorkToolkit toolkit(mainWindow_.data(), launcher());
  return runBatchLongWork(toolkit, title, work);
}

TaskbarEntry* QtUiServices::launcher() {
  if (!launcherLookedFor_) {
    launcherLookedFor_ = true;
    launcher_ = sessionLauncherEntry();
  }
  return launcher_.get();
}

bool QtUiServices::isChecked(ControlId control) {
  const QAbstractButton* button = toggle(control);
  return button != nullptr && button->isChecked();
}

void QtUiServices::setChecked(ControlId control, bool checked) {
  // setChecked emits toggled but not clicked, and only clicked runs handlers.
  if (QAbstractButton* button = toggle(control)) {
    button->setChecked(checked);
  }
}

QAbstractButton* QtUiServices::toggle(ControlId control) const {
  const auto found = toggles_.find(control);
  return found == toggles_.end() ? nullptr : found->second.data();
}

}  // namespace byteshift
