#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <map>

#include "ui/ui_services.h"

namespace byteshift {

// UiServices on Qt Widgets. File access goes to the FileServices it is
// given, so that the dialogs and the file system can be replaced apart.
class QtUiServices final : public UiServices {
 public:
  explicit QtUiServices(FileServices& files) : files_(files) {}

  // Makes a toggle control of the main window reachable by isChecked and
  // setChecked. The window keeps ownership; a destroyed control reads as
  // unchecked.
  void attachToggle(ControlId control, QAbstractButton& button);

  std::optional<SecretText> promptText(std::string_view title, std::string_view prompt) override;
  void showNotice(std::string_view text) override;
  std::optional<std::filesystem::path> chooseFileToOpen() override;
  bool isChecked(ControlId control) override;
  void setChecked(ControlId control, bool checked) override;

  ReadResult readWholeFile(const std::filesystem::path& path) override;
  bool writeWholeFile(const std::filesystem::path& path,
                      std::span<const std::uint8_t> bytes) override;
  std::filesystem::path currentDirectory() override;

 private:
  QAbstractButton* toggle(ControlId control) const;

  FileServices& files_;
  std::map<ControlId, QPointer<QAbstractButton>> toggles_;
};

}  // namespace byteshift
