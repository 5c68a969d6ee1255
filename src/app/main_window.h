#pragma once

#include <filesystem>

#include "app/control_table.h"
#include "app/event_bindings.h"
#include "files/file_services.h"
#include "ui/ui_services.h"

namespace byteshift {

// What a back end supplies to run the program: its services, the main window
// built from kControlTable, and the event loop.
class WindowPlatform {
 public:
  virtual ~WindowPlatform() = default;

  // The executable's folder, which start-up makes the working directory;
  // empty when the platform cannot tell it.
  virtual std::filesystem::path executableFolder() = 0;
  virtual UiServices& ui() = 0;
  virtual FileServices& files() = 0;
  // Builds MainWindow hidden and routes each control's click to bindings.
  virtual void createHiddenMainWindow(EventBindings& bindings) = 0;
  virtual void showMainWindow() = 0;
  // Returns once the main window has been closed.
  virtual void runEventLoop() = 0;
};

// The settings file of a run: beside the executable, whatever folder the
// file dialog moves the working directory to later.
std::filesystem::path settingsPathIn(const std::filesystem::path& programFolder);

// The settings file of a build installed where it cannot write beside
// itself: $XDG_CONFIG_HOME/byteshift/配置.ini, or ~/.config/byteshift/配置.ini
// when XDG_CONFIG_HOME is empty or relative. Empty (nothing can be saved)
// when the home folder is not absolute either. The arguments are the
// variables' values, empty when unset.
std::filesystem::path settingsPathInUserConfig(const std::filesystem::path& xdgConfigHome,
                                               const std::filesystem::path& home);

// Start-up, the event loop and shutdown, in that order. Returns the process
// exit status. The settings file is beside the executable.
int runProgram(WindowPlatform& platform);
// The same with the settings file at settingsPath, which the working
// directory does not change.
int runProgram(WindowPlatform& platform, const std::filesystem::path& settingsPath);

}  // namespace byteshift
