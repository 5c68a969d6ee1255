#include "app/file_drop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/event_bindings.h"
#include "memory_files.h"
#include "scripted_ui.h"

namespace byteshift {
namespace {

using testing::MemoryFiles;
using testing::ScriptedUi;

// Dropped names are absolute, which on Windows takes a drive.
#ifdef _WIN32
const std::filesystem::path kData = "C:/data";
#else
const std::filesystem::path kData = "/data";
#endif
const std::filesystem::path kPhoto = kData / "photo.jpg";
const std::filesystem::path kOtherPhoto = kData / "other.jpg";
const std::filesystem::path kFolder = kData / "photos";
const std::filesystem::path kMissing = kData / "missing.jpg";

// Only kPhoto and kOtherPhoto are regular files; kFolder is a folder and
// kMissing is not there, both of which the scripted files say no to.
MemoryFiles scriptedFiles() {
  MemoryFiles files;
  files.files[kPhoto] = {0x41, 0x42, 0xff};
  files.files[kOtherPhoto] = {0x01};
  return files;
}

struct DropCase {
  std::string name;
  std::optional<ControlId> target;
  std::vector<DroppedItem> items;
  bool commandRunning;
  Handler expected;  // None: refused
};

class DropRuleTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropRuleTest, RunsTheButtonsCommandOnOneRegularFileOnly) {
  const DropCase& drop = GetParam();
  MemoryFiles files = scriptedFiles();
  const std::optional<DropCommand> command =
      commandForDrop({drop.target, drop.items}, drop.commandRunning, files);
  // The rule only looks: it never enters a folder or rewrites.
  EXPECT_TRUE(files.enterRequests.empty());
  EXPECT_EQ(files.rewrites, 0);
  if (drop.expected == Handler::None) {
    EXPECT_FALSE(command.has_value());
    return;
  }
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ(command->handler, drop.expected);
  EXPECT_EQ(command->file, kPhoto);
}

const DroppedItem kText = std::nullopt;  // text, a web link or a shell item: no local path

INSTANTIATE_TEST_SUITE_P(
    Drops, DropRuleTest,
    ::testing::Values(
        DropCase{
            "OneFileOnEncrypt", ControlId::EncryptButton, {kPhoto}, false, Handler::EncryptCommand},
        DropCase{
            "OneFileOnDecrypt", ControlId::DecryptButton, {kPhoto}, false, Handler::DecryptCommand},
        DropCase{"TwoFiles", ControlId::EncryptButton, {kPhoto, kOtherPhoto}, false, Handler::None},
        DropCase{
            "TheSameFileTwice", ControlId::EncryptButton, {kPhoto, kPhoto}, false, Handler::None},
        // A file beside anything else, however a platform lists it.
        DropCase{"AFileAndText", ControlId::DecryptButton, {kPhoto, kText}, false, Handler::None},
        DropCase{
            "AWebLinkThenAFile", ControlId::EncryptButton, {kText, kPhoto}, false, Handler::None},
        DropCase{
            "AFileAndAFolder", ControlId::EncryptButton, {kPhoto, kFolder}, false, Handler::None},
        DropCase{"Nothing", ControlId::EncryptButton, {}, false, Handler::None},
        DropCase{"AFolder", ControlId::EncryptButton, {kFolder}, false, Handler::None},
        DropCase{"AMissingFile", ControlId::DecryptButton, {kMissing}, false, Handler::None},
        DropCase{"TextOrAWebLink", ControlId::EncryptButton, {kText}, false, Handler::None},
        DropCase{"ARelativePath", ControlId::EncryptButton, {"photo.jpg"}, false, Handler::None},
        DropCase{"OnTheCheckBox", ControlId::NoticeCheckBox, {kPhoto}, false, Handler::None},
        DropCase{"OnTheWindowBetweenControls", std::nullopt, {kPhoto}, false, Handler::None},
        DropCase{"WhileACommandRuns", ControlId::EncryptButton, {kPhoto}, true, Handler::None}),
    [](const ::testing::TestParamInfo<DropCase>& param) { return param.param.name; });

TEST(DropTargets, AreTheTwoCommandButtonsEachRunningItsClick) {
  for (const ControlEntry& entry : kControlTable) {
    const bool commandButton =
        entry.id == ControlId::EncryptButton || entry.id == ControlId::DecryptButton;
    EXPECT_EQ(entry.onDrop, commandButton ? entry.onClick : Handler::None) << entry.name;
  }
}

// A prompt that, while it is open, has another drop arrive: a command is
// running then.
class PromptWithDropInside : public ScriptedUi {
 public:
  std::function<void()> whilePromptOpen;

  std::optional<SecretText> promptText(std::string_view title, std::string_view line) override {
    if (whilePromptOpen) {
      std::function<void()> once = std::move(whilePromptOpen);
      whilePromptOpen = {};
      once();
    }
    return ScriptedUi::promptText(title, line);
  }
};

class DropBindingsTest : public ::testing::Test {
 protected:
  PromptWithDropInside ui;
  MemoryFiles files = scriptedFiles();
  ProgramValues values;
  EventBindings bindings{ui, files, values, "/settings/配置.ini"};
};

TEST_F(DropBindingsTest, AnAcceptedDropPromptsShiftsAndReportsWithNoDialog) {
  const FileDrop drop{ControlId::EncryptButton, {kPhoto}};
  EXPECT_TRUE(bindings.acceptsDrop(drop));
  ui.promptAnswers.push_back("abc");
  bindings.drop(drop);
  ASSERT_EQ(ui.prompts.size(), 1u);
  EXPECT_EQ(ui.prompts[0].title, "加密框");
  EXPECT_EQ(ui.fileDialogsShown, 0);
  EXPECT_EQ(files.files[kPhoto], (Bytes{0x44, 0x45, 0x02}));
  EXPECT_EQ(ui.notices, std::vector<std::string>{"加密成功！"});
  EXPECT_EQ(files.enterRequests, std::vector<std::filesystem::path>{kData});
  EXPECT_EQ(files.currentDirectory(), kData);
}

TEST_F(DropBindingsTest, ARefusedDropShowsNothingAndTouchesNothing) {
  const FileDrop drop{ControlId::DecryptButton, {kFolder}};
  EXPECT_FALSE(bindings.acceptsDrop(drop));
  ui.promptAnswers.push_back("abc");
  bindings.drop(drop);
  EXPECT_TRUE(ui.prompts.empty());
  EXPECT_EQ(files.rewrites, 0);
  EXPECT_TRUE(ui.notices.empty());
  EXPECT_TRUE(files.enterRequests.empty());
}

TEST_F(DropBindingsTest, ADropDuringAClickedOrDroppedCommandDoesNothing) {
  for (const bool startedByDrop : {false, true}) {
    SCOPED_TRACE(startedByDrop ? "started by a drop" : "started by a click");
    ui.prompts.clear();
    bool acceptedInside = true;
    ui.whilePromptOpen = [&] {
      const FileDrop inside{ControlId::DecryptButton, {kPhoto}};
      acceptedInside = bindings.acceptsDrop(inside);
      bindings.drop(inside);
    };
    ui.promptAnswers.push_back(std::nullopt);  // the outer command's prompt, cancelled
    if (startedByDrop) {
      bindings.drop({ControlId::EncryptButton, {kPhoto}});
    } else {
      bindings.run(Handler::EncryptCommand);
    }
    EXPECT_FALSE(acceptedInside);
    EXPECT_EQ(ui.prompts.size(), 1u);
    // Once it has ended, drops count again.
    EXPECT_TRUE(bindings.acceptsDrop({ControlId::DecryptButton, {kPhoto}}));
  }
  EXPECT_EQ(files.rewrites, 0);
  EXPECT_TRUE(ui.notices.empty());
  EXPECT_EQ(files.files[kPhoto], (Bytes{0x41, 0x42, 0xff}));
}

}  // namespace
}  // namespace byteshift
