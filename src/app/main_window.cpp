#include "app/main_window.h"

#include <functional>

#include "app/program_values.h"

namespace byteshift {
namespace {

// Runs exitRoutine however runProgram is left.
class ExitRoutineGuard {
 public:
  explicit ExitRoutineGuard(ProgramValues& values) : values_(values) {}
  ~ExitRoutineGuard() { exitRoutine(values_); }
  ExitRoutineGuard(const ExitRoutineGuard&) = delete;
  ExitRoutineGuard& operator=(const ExitRoutineGuard&) = delete;

 private:
  ProgramValues& values_;
};

// Start-up's working directory is the executable's folder. When it cannot be
// entered the program still starts, where it was started.
void enterExecutableFolder(WindowPlatform& platform) {
  const std::filesystem::path folder = platform.executableFolder();
  if (!folder.empty()) {
    platform.files().enterFolder(folder);
  }
}

// Where the settings file is depends on the working directory only for a
// build that keeps it beside the executable, hence the function.
int runProgramWith(WindowPlatform& platform,
                   const std::function<std::filesystem::path()>& settingsPath) {
  enterExecutableFolder(platform);
  ProgramValues values;
  const ExitRoutineGuard exitGuard(values);
  EventBindings bindings(platform.ui(), platform.files(), values, settingsPath());
  platform.createHiddenMainWindow(bindings);
  bindings.onMainWindowCreated();
  platform.showMainWindow();
  platform.runEventLoop();
  return 0;
}

}  // namespace

std::filesystem::path settingsPathIn(const std::filesystem::path& programFolder) {
  if (programFolder.empty()) {
    return {};
  }
  return programFolder / std::filesystem::path(u8"配置.ini");
}

std::filesystem::path settingsPathInUserConfig(const std::filesystem::path& xdgConfigHome,
                                               const std::filesystem::path& home) {
  std::filesystem::path folder;
  if (xdgConfigHome.is_absolute()) {
    folder = xdgConfigHome;
  } else if (home.is_absolute()) {
    folder = home / ".config";
  } else {
    return {};
  }
  return folder / "byteshift" / std::filesystem::path(u8"配置.ini");
}

int runProgram(WindowPlatform& platform) {
  return runProgramWith(
      platform, [&platform] { return settingsPathIn(platform.files().currentDirectory()); });
}

int runProgram(WindowPlatform& platform, const std::filesystem::path& settingsPath) {
  return runProgramWith(platform, [&settingsPath] { return settingsPath; });
}

}  // namespace byteshift
