#include "app/main_window.h"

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

}  // namespace

std::filesystem::path settingsPathIn(const std::filesystem::path& programFolder) {
  if (programFolder.empty()) {
    return {};
  }
  return programFolder / std::filesystem::path(u8"配置.ini");
}

int runProgram(WindowPlatform& platform) {
  platform.enterExecutableFolder();
  ProgramValues values;
  const ExitRoutineGuard exitGuard(values);
  EventBindings bindings(platform.ui(), platform.files(), values,
                         settingsPathIn(platform.files().currentDirectory()));
  platform.createHiddenMainWindow(bindings);
  bindings.onMainWindowCreated();
  platform.showMainWindow();
  platform.runEventLoop();
  return 0;
}

}  // namespace byteshift
