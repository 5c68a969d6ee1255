#pragma once

#include <windows.h>

#include "ui/ui_services.h"
#include "ui/win32/file_services_win32.h"

namespace byteshift::win32 {

// The platform services on Windows: dialogs through the W functions, files
// through Win32FileServices.
class Win32UiServices final : public UiServices {
 public:
  // The main window owns the prompt and the file dialog, so that it takes no
  // input while they are open, and holds the check box.
  void attachMainWindow(HWND window) { mainWindow_ = window; }

  std::optional<SecretText> promptText(std::string_view title, std::string_view prompt) override;
  void showNotice(std::string_view text) override;
  std::optional<std::filesystem::path> chooseFileToOpen() override;
  bool isChecked(ControlId control) override;
  void setChecked(ControlId control, bool checked) override;

  ReadResult readWholeFile(const std::filesystem::path& path) override {
    return files_.readWholeFile(path);
  }
  bool writeWholeFile(const std::filesystem::path& path,
                      std::span<const std::uint8_t> bytes) override {
    return files_.writeWholeFile(path, bytes);
  }
  std::filesystem::path currentDirectory() override { return files_.currentDirectory(); }

 private:
  HWND control(ControlId id) const;

  HWND mainWindow_ = nullptr;
  Win32FileServices files_;
};

}  // namespace byteshift::win32
