#pragma once

#include <QString>
#include <filesystem>
#include <functional>

#include "app/main_window.h"
#include "app/qt/main_window_qt.h"

namespace byteshift::testing {

// The program as started from a folder that stands in for the executable's.
// Once its event loop runs, the test's actions run on the main window, and
// closing the window afterwards ends the run.
class ProgramInFolder final : public WindowPlatform {
 public:
  using Actions = std::function<void(MainWindowWidget& window)>;

  ProgramInFolder(FileServices& files, QString folder) : qt_(files), folder_(std::move(folder)) {}

  void run(Actions actions);
  MainWindowWidget* mainWindow() const { return qt_.mainWindow(); }

  std::filesystem::path executableFolder() override;
  UiServices& ui() override { return qt_.ui(); }
  FileServices& files() override { return qt_.files(); }
  void createHiddenMainWindow(EventBindings& bindings) override {
    qt_.createHiddenMainWindow(bindings);
  }
  void showMainWindow() override { qt_.showMainWindow(); }
  void runEventLoop() override;

 private:
  QtWindowPlatform qt_;
  QString folder_;
  Actions actions_;
};

}  // namespace byteshift::testing
