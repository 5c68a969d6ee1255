#include "app/event_bindings.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "memory_files.h"
#include "prompt_with_action_ui.h"
#include "scripted_ui.h"

namespace byteshift {
namespace {

using testing::MemoryFiles;
using testing::PromptWithActionUi;

// Dropped names are absolute, which on Windows takes a drive.
#ifdef _WIN32
const std::filesystem::path kPhoto = "C:/data/photo.jpg";
#else
const std::filesystem::path kPhoto = "/data/photo.jpg";
#endif

class OneHandlerAtATimeTest : public ::testing::Test {
 protected:
  void SetUp() override { files.files[kPhoto] = {0x41, 0x42, 0xff}; }

  // The user clicks again during the prompt, the window not disabled.
  PromptWithActionUi ui;
  MemoryFiles files;
  ProgramValues values;
  EventBindings bindings{ui, files, values, "/prog/配置.ini"};
};

// Every back end asks the bindings whether a handler runs, and a click let
// through meanwhile starts nothing, whichever way the first one began.
TEST_F(OneHandlerAtATimeTest, AClickDuringAClickedOrDroppedCommandStartsNothing) {
  for (const bool startedByDrop : {false, true}) {
    SCOPED_TRACE(startedByDrop ? "started by a drop" : "started by a click");
    ui.prompts.clear();
    std::optional<bool> runningInside;
    ui.whilePromptOpen = [&] {
      runningInside = bindings.commandRunning();
      ui.promptAnswers.push_back("abc");  // what the second command would answer
      ui.fileChoices.push_back(kPhoto);
      bindings.run(Handler::DecryptCommand);
      bindings.run(Handler::NoticeCheckBoxClicked);
    };
    ui.promptAnswers.push_back(std::nullopt);  // the first command's prompt, cancelled
    EXPECT_FALSE(bindings.commandRunning());
    if (startedByDrop) {
      bindings.drop({ControlId::EncryptButton, {kPhoto}});
    } else {
      bindings.run(Handler::EncryptCommand);
    }
    EXPECT_EQ(runningInside, std::optional<bool>(true));
    EXPECT_EQ(ui.prompts.size(), 1u);
    EXPECT_FALSE(bindings.commandRunning());
    ui.promptAnswers.clear();
    ui.fileChoices.clear();
  }
  EXPECT_EQ(ui.fileDialogsShown, 0);
  EXPECT_EQ(files.rewrites, 0);
  EXPECT_EQ(files.writes, 0);
  EXPECT_EQ(files.files[kPhoto], (Bytes{0x41, 0x42, 0xff}));
}

// Once a handler has returned, the next click runs.
TEST_F(OneHandlerAtATimeTest, AClickAfterACommandRuns) {
  ui.promptAnswers.push_back(std::nullopt);
  bindings.run(Handler::EncryptCommand);
  ui.promptAnswers.push_back("abc");
  ui.fileChoices.push_back(kPhoto);
  bindings.run(Handler::EncryptCommand);
  EXPECT_EQ(ui.prompts.size(), 2u);
  EXPECT_EQ(files.files[kPhoto], (Bytes{0x44, 0x45, 0x02}));
  EXPECT_EQ(ui.notices, std::vector<std::string>{"加密成功！"});
}

}  // namespace
}  // namespace byteshift
