#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>

#include "ui/file_dialog_settings.h"
#include "ui/taskbar_entry.h"
#include "ui/ui_services.h"

namespace byteshift {

// UiServices on Qt Widgets.
class QtUiServices final : public UiServices {
 public:
  explicit QtUiServices(const FileDialogSettings& fileDialog) : fileDialog_(fileDialog) {}

  // Makes a toggle control of the main window reachable by isChecked and
  // setChecked. The window keeps ownership; a destroyed control reads as
  // unchecked.
  void attachToggle(ControlId control, QAbstractButton& button);

  // The window that owns the progress window and takes no input while long
  // work runs. The window keeps ownership.
  void attachMainWindow(QWidget& window) { mainWindow_ = &window; }

  std::optional<SecretText> promptText(std::string_view title, std::string_view prompt) override;
  void showNotice(std::string_view text) override;
  bool confirm(std::string_view text) override;
  std::optional<std::filesystem::path> chooseFileToOpen() override;
  RewriteStatus runWithProgress(std::string_view title, const std::filesystem::path& file,
                                const LongWork& work) override;
  RewriteStatus runBatchWithProgress(std::string_view title, const BatchWork& work) override;
  bool isChecked(ControlId control) override;
  void setChecked(ControlId control, bool checked) override;

 private:
  QAbstractButton* toggle(ControlId control) const;
  TaskbarEntry* launcher();

  FileDialogSettings fileDialog_;
  std::map<ControlId, QPointer<QAbstractButton>> toggles_;
  QPointer<QWidget> mainWindow_;
  // The launcher entry on the session bus, looked for at the first long work
  // and kept: the bus connection's thread then comes once, early in the run.
  bool launcherLookedFor_ = false;
  std::unique_ptr<TaskbarEntry> launcher_;
};

}  // namespace byteshift
