#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/event_bindings.h"
#include "app/main_window.h"
#include "memory_files.h"
#include "scripted_ui.h"
#include "settings/gbk_texts.h"

namespace byteshift {
namespace {

using std::filesystem::path;
using testing::MemoryFiles;
using testing::ScriptedUi;

const path kStartedIn = "/started";
const path kProgramFolder = "/prog";

// A settings file that turns the start-up notice off: the check box then
// shows checked, which tells which file start-up read.
Bytes noticeOffSettings() {
  std::string text = "[" + std::string(kGbkNoticeSection) + "]\r\n";
  text += std::string(kGbkNoticeKey) + "=" + std::string(kGbkNo) + "\r\n";
  return Bytes(text.begin(), text.end());
}

// A back end with no window: it tells the program's folder and notes the
// working directory when the hidden window is built.
class ScriptedPlatform final : public WindowPlatform {
 public:
  path folder;
  ScriptedUi scriptedUi;
  MemoryFiles memoryFiles;
  std::optional<path> workingDirectoryAtWindow;
  bool loopRan = false;

  path executableFolder() override { return folder; }
  UiServices& ui() override { return scriptedUi; }
  FileServices& files() override { return memoryFiles; }
  void createHiddenMainWindow(EventBindings& /*bindings*/) override {
    workingDirectoryAtWindow = memoryFiles.currentDirectory();
  }
  void showMainWindow() override {}
  void runEventLoop() override { loopRan = true; }
};

struct StartCase {
  const char* name;
  path executableFolder;  // as the back end tells it; empty: it cannot
  bool folderCanBeEntered;
  std::vector<path> entered;  // every folder start-up asked for
  path workingDirectory;      // when the window is built, and afterwards
};

void PrintTo(const StartCase& row, std::ostream* out) { *out << row.name; }

class ProgramStartTable : public ::testing::TestWithParam<StartCase> {};

// The unpacked program keeps its setting in the working directory of
// start-up, so the folder entered is the one whose setting is read.
TEST_P(ProgramStartTable, StartsInTheExecutablesFolder) {
  const StartCase& row = GetParam();
  ScriptedPlatform platform;
  platform.folder = row.executableFolder;
  platform.memoryFiles.workingDirectory = kStartedIn;
  if (!row.folderCanBeEntered) {
    platform.memoryFiles.unenterable.insert(row.executableFolder);
  }
  platform.memoryFiles.files[settingsPathIn(row.workingDirectory)] = noticeOffSettings();

  EXPECT_EQ(runProgram(platform), 0);
  EXPECT_EQ(platform.memoryFiles.enterRequests, row.entered);
  EXPECT_EQ(platform.workingDirectoryAtWindow, row.workingDirectory);
  EXPECT_EQ(platform.memoryFiles.currentDirectory(), row.workingDirectory);
  EXPECT_TRUE(platform.scriptedUi.noticeBoxChecked);
  EXPECT_TRUE(platform.scriptedUi.notices.empty());
  EXPECT_TRUE(platform.loopRan);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramStartTable,
    ::testing::Values(StartCase{"Entered", kProgramFolder, true, {kProgramFolder}, kProgramFolder},
                      // It still starts, where it was started.
                      StartCase{
                          "CannotBeEntered", kProgramFolder, false, {kProgramFolder}, kStartedIn},
                      StartCase{"NotTold", {}, true, {}, kStartedIn}),
    [](const ::testing::TestParamInfo<StartCase>& row) { return row.param.name; });

// The installed program keeps its setting elsewhere, and still starts in its
// own folder.
TEST(ProgramStartTest, WithItsSettingsElsewhereEntersTheExecutablesFolderAllTheSame) {
  ScriptedPlatform platform;
  platform.folder = kProgramFolder;
  platform.memoryFiles.workingDirectory = kStartedIn;
  const path settings = "/home/ann/.config/byteshift/配置.ini";
  platform.memoryFiles.files[settings] = noticeOffSettings();

  EXPECT_EQ(runProgram(platform, settings), 0);
  EXPECT_EQ(platform.memoryFiles.enterRequests, std::vector<path>{kProgramFolder});
  EXPECT_EQ(platform.workingDirectoryAtWindow, kProgramFolder);
  EXPECT_TRUE(platform.scriptedUi.noticeBoxChecked);
}

}  // namespace
}  // namespace byteshift
