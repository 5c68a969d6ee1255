#include "app/file_drop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/event_bindings.h"
#include "memory_files.h"
#include "prompt_with_action_ui.h"
#include "scripted_ui.h"

namespace byteshift {
namespace {

using testing::MemoryFiles;
using testing::PromptWithActionUi;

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
const std::filesystem::path kLinkToPhoto = kData / "link to photo";
const std::filesystem::path kLinkToFolder = kData / "link to photos";

// kPhoto and kOtherPhoto are regular files and kFolder a folder; kMissing is
// not there, and the links point to the photo and to the folder.
MemoryFiles scriptedFiles() {
  MemoryFiles files;
  files.files[kPhoto] = {0x41, 0x42, 0xff};
  files.files[kOtherPhoto] = {0x01};
  files.folders = {kData, kFolder};
  files.links[kLinkToPhoto] = kPhoto;
  files.links[kLinkToFolder] = kFolder;
  return files;
}

using Items = std::vector<std::filesystem::path>;

struct DropCase {
  std::string name;
  std::optional<ControlId> target;
  std::vector<DroppedItem> items;
  bool commandRunning;
  Handler expected;  // None: refused
  bool singleFile;   // runs the command on one file, as a file picked does
};

class DropRuleTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropRuleTest, TakesFilesAndFoldersOnTheButtonsAndNothingBesideThem) {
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
  Items items;
  for (const DroppedItem& item : drop.items) {
    items.push_back(*item);
  }
  EXPECT_EQ(command->items, items);  // as dropped, in order, twice if twice
  EXPECT_EQ(isSingleFileDrop(*command, files), drop.singleFile);
}

const DroppedItem kText = std::nullopt;  // text, a web link or a shell item: no local path

INSTANTIATE_TEST_SUITE_P(
    Taken, DropRuleTest,
    ::testing::Values(
        DropCase{"OneFileOnEncrypt",
                 ControlId::EncryptButton,
                 {kPhoto},
                 false,
                 Handler::EncryptCommand,
                 true},
        DropCase{"OneFileOnDecrypt",
                 ControlId::DecryptButton,
                 {kPhoto},
                 false,
                 Handler::DecryptCommand,
                 true},
        // As a file picked in the dialog: the link is followed.
        DropCase{"ALinkToAFile",
                 ControlId::EncryptButton,
                 {kLinkToPhoto},
                 false,
                 Handler::EncryptCommand,
                 true},
        DropCase{"TwoFiles",
                 ControlId::EncryptButton,
                 {kPhoto, kOtherPhoto},
                 false,
                 Handler::EncryptCommand,
                 false},
        DropCase{"TheSameFileTwice",
                 ControlId::DecryptButton,
                 {kPhoto, kPhoto},
                 false,
                 Handler::DecryptCommand,
                 false},
        DropCase{
            "AFolder", ControlId::EncryptButton, {kFolder}, false, Handler::EncryptCommand, false},
        DropCase{"AFolderAndFiles",
                 ControlId::DecryptButton,
                 {kOtherPhoto, kFolder, kPhoto},
                 false,
                 Handler::DecryptCommand,
                 false},
        // The batch skips the link; the drop is not refused for it.
        DropCase{"AFileAndALinkToAFile",
                 ControlId::EncryptButton,
                 {kPhoto, kLinkToPhoto},
                 false,
                 Handler::EncryptCommand,
                 false}),
    [](const ::testing::TestParamInfo<DropCase>& param) { return param.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Refused, DropRuleTest,
    ::testing::Values(
        // A file beside anything else, however a platform lists it.
        DropCase{
            "AFileAndText", ControlId::DecryptButton, {kPhoto, kText}, false, Handler::None, false},
        DropCase{"AWebLinkThenAFile",
                 ControlId::EncryptButton,
                 {kText, kPhoto},
                 false,
                 Handler::None,
                 false},
        DropCase{"AFolderAndAMissingFile",
                 ControlId::EncryptButton,
                 {kFolder, kMissing},
                 false,
                 Handler::None,
                 false},
        DropCase{"ALinkToAFolder",
                 ControlId::EncryptButton,
                 {kLinkToFolder},
                 false,
                 Handler::None,
                 false},
        DropCase{"AFileAndALinkToAFolder",
                 ControlId::DecryptButton,
                 {kPhoto, kLinkToFolder},
                 false,
                 Handler::None,
                 false},
        DropCase{"Nothing", ControlId::EncryptButton, {}, false, Handler::None, false},
        DropCase{"AMissingFile", ControlId::DecryptButton, {kMissing}, false, Handler::None, false},
        DropCase{"TextOrAWebLink", ControlId::EncryptButton, {kText}, false, Handler::None, false},
        DropCase{
            "ARelativePath", ControlId::EncryptButton, {"photo.jpg"}, false, Handler::None, false},
        DropCase{"ARelativePathBesideAFile",
                 ControlId::EncryptButton,
                 {kPhoto, "photos"},
                 false,
                 Handler::None,
                 false},
        DropCase{"OnTheCheckBox", ControlId::NoticeCheckBox, {kPhoto}, false, Handler::None, false},
        DropCase{"AFolderOnTheCheckBox",
                 ControlId::NoticeCheckBox,
                 {kFolder},
                 false,
                 Handler::None,
                 false},
        DropCase{"OnTheWindowBetweenControls", std::nullopt, {kPhoto}, false, Handler::None, false},
        DropCase{
            "WhileACommandRuns", ControlId::EncryptButton, {kPhoto}, true, Handler::None, false},
        DropCase{"TwoFilesWhileACommandRuns",
                 ControlId::EncryptButton,
                 {kPhoto, kOtherPhoto},
                 true,
                 Handler::None,
                 false}),
    [](const ::testing::TestParamInfo<DropCase>& param) { return param.param.name; });

struct TargetCase {
  const char* name;
  std::optional<ControlId> target;
  bool commandRunning;
  Handler expected;
};

TEST(DropTargetRule, IsTheRowsDropHandlerWhileNoCommandRuns) {
  for (const TargetCase& row : {
           TargetCase{"encrypt", ControlId::EncryptButton, false, Handler::EncryptCommand},
           TargetCase{"decrypt", ControlId::DecryptButton, false, Handler::DecryptCommand},
           TargetCase{"check box", ControlId::NoticeCheckBox, false, Handler::None},
           TargetCase{"between controls", std::nullopt, false, Handler::None},
           TargetCase{"encrypt, busy", ControlId::EncryptButton, true, Handler::None},
       }) {
    EXPECT_EQ(dropTargetHandler(row.target, row.commandRunning), row.expected) << row.name;
  }
}

TEST(DropTargets, AreTheTwoCommandButtonsEachRunningItsClick) {
  for (const ControlEntry& entry : kControlTable) {
    const bool commandButton =
        entry.id == ControlId::EncryptButton || entry.id == ControlId::DecryptButton;
    EXPECT_EQ(entry.onDrop, commandButton ? entry.onClick : Handler::None) << entry.name;
  }
}

class DropBindingsTest : public ::testing::Test {
 protected:
  // Another drop arrives during the prompt, while a command runs.
  PromptWithActionUi ui;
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
  const FileDrop drop{ControlId::DecryptButton, {kFolder, kText}};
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
