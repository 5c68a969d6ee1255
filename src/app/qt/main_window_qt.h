#pragma once

#include <memory>

#include "app/main_window.h"
#include "app/qt/main_window_widget_qt.h"
#include "ui/qt/ui_services_qt.h"

namespace byteshift {

// The program on Qt Widgets. Needs a QApplication; file access goes to the
// FileServices it is given.
class QtWindowPlatform final : public WindowPlatform {
 public:
  explicit QtWindowPlatform(FileServices& files);
  ~QtWindowPlatform() override;
  QtWindowPlatform(const QtWindowPlatform&) = delete;
  QtWindowPlatform& operator=(const QtWindowPlatform&) = delete;

  std::filesystem::path executableFolder() override;
  UiServices& ui() override { return ui_; }
  FileServices& files() override { return files_; }
  void createHiddenMainWindow(EventBindings& bindings) override;
  void showMainWindow() override;
  void runEventLoop() override;

  // Null until createHiddenMainWindow.
  MainWindowWidget* mainWindow() const { return window_.get(); }

 private:
  FileServices& files_;
  QtUiServices ui_;
  std::unique_ptr<MainWindowWidget> window_;
};

}  // namespace byteshift
