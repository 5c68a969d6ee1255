#pragma once

#include <windows.h>

#include "ui/ui_services.h"

namespace byteshift::win32 {

// The dialogs and the check box on Windows, through the W functions.
class Win32UiServices final : public UiServicesWithFiles {
 public:
  explicit Win32UiServices(FileServices& files) : UiServicesWithFiles(files) {}

  // The main window owns the prompt and the file dialog, so that it takes no
  // input while they are open, and holds the check box.
  void attachMainWindow(HWND window) { mainWindow_ = window; }

  std::optional<SecretText> promptText(std::string_view title, std::string_view prompt) override;
  void showNotice(std::string_view text) override;
  std::optional<std::filesystem::path> chooseFileToOpen() override;
  RewriteStatus runWithProgress(std::string_view title, const LongWork& work) override;
  bool isChecked(ControlId control) override;
  void setChecked(ControlId control, bool checked) override;

  // For a window's WM_SETCURSOR: while a file is being rewritten, sets the
  // wait cursor and returns true.
  bool showBusyCursor() const;

 private:
  HWND control(ControlId id) const;

  HWND mainWindow_ = nullptr;
  bool busy_ = false;
};

}  // namespace byteshift::win32
