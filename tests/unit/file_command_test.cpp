#include "commands/file_command.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "memory_files.h"
#include "scripted_ui.h"

namespace byteshift {
namespace {

using testing::MemoryFiles;
using testing::ScriptedUi;

const std::filesystem::path kFile = "/data/photo.jpg";

// Files that note, at each change of folder, how many prompts were shown by
// then.
class FilesWatchingPrompts : public MemoryFiles {
 public:
  explicit FilesWatchingPrompts(const ScriptedUi& ui) : ui_(ui) {}

  bool enterFolder(const std::filesystem::path& folder) override {
    promptsBeforeEnter.push_back(ui_.prompts.size());
    return MemoryFiles::enterFolder(folder);
  }

  std::vector<std::size_t> promptsBeforeEnter;

 private:
  const ScriptedUi& ui_;
};

class FileCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { files.files[kFile] = {0x41, 0x42, 0xff}; }

  void run(const FileCommand& command, std::optional<std::string> password,
           std::optional<std::filesystem::path> choice = kFile) {
    ui.promptAnswers.push_back(std::move(password));
    ui.fileChoices.push_back(std::move(choice));
    runFileCommand(ui, files, command, {lastPassword});
  }

  ScriptedUi ui;
  FilesWatchingPrompts files{ui};
  SecretText lastPassword;
};

TEST_F(FileCommandTest, EncryptPromptsShiftsWritesAndReports) {
  run(kEncryptCommand, "abc");
  ASSERT_EQ(ui.prompts.size(), 1u);
  EXPECT_EQ(ui.prompts[0].title, "加密框");
  EXPECT_EQ(ui.prompts[0].line, "请输入加密的密码");
  EXPECT_EQ(files.files[kFile], (Bytes{0x44, 0x45, 0x02}));
  EXPECT_EQ(ui.notices, std::vector<std::string>{"加密成功！"});
  EXPECT_EQ(lastPassword.view(), "abc");
}

TEST_F(FileCommandTest, DecryptWithAnotherPasswordOfSameLengthRestores) {
  run(kEncryptCommand, "abc");
  run(kDecryptCommand, "xyz");
  EXPECT_EQ(ui.prompts[1].title, "解密框");
  EXPECT_EQ(ui.prompts[1].line, "请输入解密的密码");
  EXPECT_EQ(files.files[kFile], (Bytes{0x41, 0x42, 0xff}));
  EXPECT_EQ(ui.notices, (std::vector<std::string>{"加密成功！", "解密成功！"}));
  EXPECT_EQ(lastPassword.view(), "xyz");
}

TEST_F(FileCommandTest, ChinesePasswordShiftsByItsGbkLength) {
  run(kEncryptCommand, "密码");
  EXPECT_EQ(files.files[kFile], (Bytes{0x45, 0x46, 0x03}));
  run(kDecryptCommand, "abcd");
  EXPECT_EQ(files.files[kFile], (Bytes{0x41, 0x42, 0xff}));
}

TEST_F(FileCommandTest, EmptyPasswordRewritesUnchangedAndReports) {
  run(kEncryptCommand, "");
  EXPECT_EQ(files.rewrites, 1);
  EXPECT_EQ(files.files[kFile], (Bytes{0x41, 0x42, 0xff}));
  EXPECT_EQ(ui.notices.size(), 1u);
}

TEST_F(FileCommandTest, EmptyFileStaysEmptyAndReports) {
  files.files[kFile] = {};
  run(kDecryptCommand, "abc");
  EXPECT_EQ(files.rewrites, 1);
  EXPECT_TRUE(files.files[kFile].empty());
  EXPECT_EQ(ui.notices, std::vector<std::string>{"解密成功！"});
}

TEST_F(FileCommandTest, CancelledPromptDoesNothingAndKeepsLastPassword) {
  run(kEncryptCommand, "old");
  ui.fileChoices.clear();
  ui.promptAnswers.push_back(std::nullopt);
  runFileCommand(ui, files, kEncryptCommand, {lastPassword});
  EXPECT_EQ(ui.fileDialogsShown, 1);
  EXPECT_EQ(files.rewrites, 1);
  EXPECT_EQ(ui.notices.size(), 1u);
  EXPECT_EQ(lastPassword.view(), "old");
}

TEST_F(FileCommandTest, CancelledFileDialogKeepsNewPasswordAndTouchesNothing) {
  run(kEncryptCommand, "new", std::nullopt);
  EXPECT_EQ(ui.fileDialogsShown, 1);
  EXPECT_EQ(files.rewrites, 0);
  EXPECT_TRUE(ui.notices.empty());
  EXPECT_EQ(lastPassword.view(), "new");
  EXPECT_EQ(files.files[kFile], (Bytes{0x41, 0x42, 0xff}));
}

TEST_F(FileCommandTest, FailedRewritesShowNoNoticeAndCreateNothing) {
  files.unreadable.insert(kFile);
  run(kEncryptCommand, "abc");
  files.unreadable.clear();
  files.unwritable.insert(kFile);
  run(kDecryptCommand, "abc");
  run(kEncryptCommand, "abc", "/data/missing.txt");
  EXPECT_EQ(files.rewrites, 3);
  EXPECT_TRUE(ui.notices.empty());
  EXPECT_EQ(files.files.count("/data/missing.txt"), 0u);
  EXPECT_EQ(files.files[kFile], (Bytes{0x41, 0x42, 0xff}));
}

TEST_F(FileCommandTest, RewriteRunsUnderTheProgressWindowOfItsCommand) {
  files.files[kFile] = {1, 2, 3, 4, 5};
  run(kDecryptCommand, "a");
  run(kEncryptCommand, "a");
  // Captioned with what the command is doing, not with its prompt's title.
  EXPECT_EQ(ui.progressTitles, (std::vector<std::string>{"正在解密", "正在加密"}));
  // Of the file chosen.
  EXPECT_EQ(ui.progressFiles, (std::vector<std::filesystem::path>{kFile, kFile}));
  // Chunks of two: the hook hears the bytes done after each one.
  EXPECT_EQ(ui.progressReports, (std::vector<std::uint64_t>{2, 4, 5, 2, 4, 5}));
  EXPECT_EQ(files.files[kFile], (Bytes{1, 2, 3, 4, 5}));
}

TEST_F(FileCommandTest, CancelAtAnyChunkLeavesTheFileAndShowsNoNotice) {
  const Bytes original = {1, 2, 3, 4, 5};
  for (std::size_t report = 1; report <= 3; ++report) {
    files.files[kFile] = original;
    ui.progressReports.clear();
    ui.cancelAtReport = report;
    run(kEncryptCommand, "abc");
    EXPECT_EQ(files.files[kFile], original) << "cancelled at report " << report;
    EXPECT_EQ(ui.progressReports.size(), report);
  }
  EXPECT_TRUE(ui.notices.empty());
  EXPECT_EQ(lastPassword.view(), "abc");
}

// Where the working directory is after a command started from the dialog:
// the command, not the dialog, enters the chosen file's folder.
struct PickCase {
  const char* name;
  std::optional<std::string> password;          // none: the prompt is cancelled
  std::optional<std::filesystem::path> choice;  // none: the dialog is cancelled
  bool folderCanBeEntered;
  std::vector<std::filesystem::path> entered;  // every folder asked for
  std::filesystem::path workingDirectory;      // afterwards
  bool shifted;
};

void PrintTo(const PickCase& row, std::ostream* out) { *out << row.name; }

class PickedFolderTable : public FileCommandTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(PickedFolderTable, TheChosenFilesFolderBecomesTheWorkingDirectory) {
  const PickCase& row = GetParam();
  if (!row.folderCanBeEntered) {
    files.unenterable.insert("/data");
  }
  run(kEncryptCommand, row.password, row.choice);
  EXPECT_EQ(files.enterRequests, row.entered);
  EXPECT_EQ(files.currentDirectory(), row.workingDirectory);
  EXPECT_EQ(files.files[kFile] == (Bytes{0x44, 0x45, 0x02}), row.shifted);
  EXPECT_EQ(ui.notices.size(), row.shifted ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PickedFolderTable,
    ::testing::Values(
        PickCase{"Confirmed", "abc", kFile, true, {"/data"}, "/data", true},
        // The file is named in full: the command goes on where it was.
        PickCase{"FolderCannotBeEntered", "abc", kFile, false, {"/data"}, "/work", true},
        // The choice was confirmed; that its rewrite fails changes nothing.
        PickCase{
            "FileThatCannotBeShifted", "abc", "/data/missing.txt", true, {"/data"}, "/data", false},
        PickCase{"DialogCancelled", "abc", std::nullopt, true, {}, "/work", false},
        PickCase{"PromptCancelled", std::nullopt, kFile, true, {}, "/work", false}),
    [](const ::testing::TestParamInfo<PickCase>& row) { return row.param.name; });

// A dropped file: the same command with the dialog skipped.
class DroppedFileCommandTest : public FileCommandTest {
 protected:
  void runOn(const FileCommand& command, std::optional<std::string> password,
             const std::filesystem::path& file = kFile) {
    ui.promptAnswers.push_back(std::move(password));
    runFileCommandOn(ui, files, command, {lastPassword}, file);
  }
};

TEST_F(DroppedFileCommandTest, PromptsThenShiftsAndReportsWithNoDialog) {
  runOn(kEncryptCommand, "abc");
  ASSERT_EQ(ui.prompts.size(), 1u);
  EXPECT_EQ(ui.prompts[0].title, "加密框");
  EXPECT_EQ(ui.fileDialogsShown, 0);
  EXPECT_EQ(files.files[kFile], (Bytes{0x44, 0x45, 0x02}));
  EXPECT_EQ(ui.progressTitles, std::vector<std::string>{"正在加密"});
  EXPECT_EQ(ui.notices, std::vector<std::string>{"加密成功！"});
  EXPECT_EQ(lastPassword.view(), "abc");

  runOn(kDecryptCommand, "xyz");
  EXPECT_EQ(ui.prompts[1].title, "解密框");
  EXPECT_EQ(ui.fileDialogsShown, 0);
  EXPECT_EQ(files.files[kFile], (Bytes{0x41, 0x42, 0xff}));
  EXPECT_EQ(ui.notices, (std::vector<std::string>{"加密成功！", "解密成功！"}));
}

TEST_F(DroppedFileCommandTest, TheFilesFolderBecomesTheWorkingDirectoryOnceThePasswordIsIn) {
  runOn(kEncryptCommand, "abc", "/data/photos/cat.jpg");
  EXPECT_EQ(files.enterRequests, std::vector<std::filesystem::path>{"/data/photos"});
  // The folder changes only once the password is in.
  EXPECT_EQ(files.promptsBeforeEnter, std::vector<std::size_t>{1});
  EXPECT_EQ(files.currentDirectory(), std::filesystem::path("/data/photos"));
  // An empty password is still a confirmed one, as from the dialog.
  runOn(kDecryptCommand, "");
  EXPECT_EQ(files.enterRequests, (std::vector<std::filesystem::path>{"/data/photos", "/data"}));
  EXPECT_EQ(files.currentDirectory(), std::filesystem::path("/data"));
}

TEST_F(DroppedFileCommandTest, AFolderThatCannotBeEnteredStillHasItsFileShifted) {
  files.unenterable.insert("/data");
  runOn(kEncryptCommand, "abc");
  EXPECT_EQ(files.enterRequests, std::vector<std::filesystem::path>{"/data"});
  EXPECT_EQ(files.currentDirectory(), std::filesystem::path("/work"));
  EXPECT_EQ(files.files[kFile], (Bytes{0x44, 0x45, 0x02}));
  EXPECT_EQ(ui.notices, std::vector<std::string>{"加密成功！"});
}

TEST_F(DroppedFileCommandTest, CancelledPromptDoesNothing) {
  runOn(kEncryptCommand, "old");
  runOn(kEncryptCommand, std::nullopt);
  EXPECT_EQ(ui.prompts.size(), 2u);
  EXPECT_EQ(files.enterRequests.size(), 1u);
  EXPECT_EQ(files.rewrites, 1);
  EXPECT_EQ(ui.progressTitles.size(), 1u);
  EXPECT_EQ(ui.notices.size(), 1u);
  EXPECT_EQ(lastPassword.view(), "old");
  EXPECT_EQ(files.files[kFile], (Bytes{0x44, 0x45, 0x02}));
}

TEST_F(DroppedFileCommandTest, FailedRewritesShowNoNoticeAndCreateNothing) {
  files.unreadable.insert(kFile);
  runOn(kEncryptCommand, "abc");
  files.unreadable.clear();
  files.unwritable.insert(kFile);
  runOn(kDecryptCommand, "abc");
  runOn(kEncryptCommand, "abc", "/data/missing.txt");
  EXPECT_EQ(files.rewrites, 3);
  EXPECT_TRUE(ui.notices.empty());
  EXPECT_EQ(files.files.count("/data/missing.txt"), 0u);
  EXPECT_EQ(files.files[kFile], (Bytes{0x41, 0x42, 0xff}));
}

TEST_F(DroppedFileCommandTest, CancelDuringTheRewriteLeavesTheFileAndShowsNoNotice) {
  files.files[kFile] = {1, 2, 3, 4, 5};
  ui.cancelAtReport = 2;
  runOn(kEncryptCommand, "abc");
  EXPECT_EQ(files.files[kFile], (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(ui.progressReports.size(), 2u);
  EXPECT_TRUE(ui.notices.empty());
}

}  // namespace
}  // namespace byteshift
