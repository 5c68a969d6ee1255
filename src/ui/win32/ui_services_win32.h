#pragma once

#include <windows.h>

#include <map>

#include "ui/file_dialog_settings.h"
#include "ui/ui_services.h"
#include "ui/win32/taskbar_progress_win32.h"

namespace byteshift::win32 {

// The dialogs and the check box on Windows, through the W functions.
class Win32UiServices final : public UiServices {
 public:
  explicit Win32UiServices(const FileDialogSettings& fileDialog,
                           MakeTaskbarButton makeTaskbarButton = systemTaskbarButton)
      : fileDialog_(fileDialog), taskbar_(makeTaskbarButton) {}

  // The main window owns the prompt and the file dialog, so that it takes no
  // input while they are open, holds the toggle controls, and its taskbar
  // button shows the progress of a long command.
  void attachMainWindow(HWND window);

  // For the main window's taskbarButtonCreatedMessage.
  void taskbarButtonCreated() { taskbar_.buttonCreated(); }

  // Makes a toggle control, the main window's child with this ID, reachable
  // by isChecked and setChecked. A missing control reads as unchecked.
  void attachToggle(ControlId control, int childWindowId) { toggles_[control] = childWindowId; }

  std::optional<SecretText> promptText(std::string_view title, std::string_view prompt) override;
  void showNotice(std::string_view text) override;
  bool confirm(std::string_view text) override;
  std::optional<std::filesystem::path> chooseFileToOpen() override;
  RewriteStatus runWithProgress(std::string_view title, const std::filesystem::path& file,
                                const LongWork& work) override;
  RewriteStatus runBatchWithProgress(std::string_view title, const BatchWork& work) override;
  bool isChecked(ControlId control) override;
  void setChecked(ControlId control, bool checked) override;

  // For a window's WM_SETCURSOR: while a file is being rewritten, sets the
  // wait cursor and returns true.
  bool showBusyCursor() const;

 private:
  HWND control(ControlId id) const;
  // The notice's box with these buttons; what MessageBoxW returns.
  int runMessageBox(std::string_view text, UINT buttons);

  FileDialogSettings fileDialog_;
  std::map<ControlId, int> toggles_;
  HWND mainWindow_ = nullptr;
  bool busy_ = false;
  TaskbarProgress taskbar_;
};

}  // namespace byteshift::win32
