#include "commands/batch_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_files.h"
#include "scripted_ui.h"

namespace byteshift {
namespace {

using testing::MemoryFiles;
using testing::ScriptedUi;

const Bytes kContents{0x41, 0x42, 0xff};
const Bytes kShiftedBy3{0x44, 0x45, 0x02};

class BatchCommandTest : public ::testing::Test {
 protected:
  void addFiles(const std::vector<std::filesystem::path>& paths) {
    for (const std::filesystem::path& path : paths) {
      files.files[path] = kContents;
      for (std::filesystem::path folder = path.parent_path(); folder != folder.root_path();
           folder = folder.parent_path()) {
        files.folders.insert(folder);
      }
    }
  }

  void run(const std::vector<std::filesystem::path>& items, std::optional<std::string> password,
           const FileCommand& command = kEncryptCommand) {
    ui.promptAnswers.push_back(std::move(password));
    runBatchCommandOn(ui, files, command, {lastPassword}, items, untouchable);
  }

  bool holds(const std::filesystem::path& path, const Bytes& bytes) {
    return files.files.at(path) == bytes;
  }

  ScriptedUi ui;
  MemoryFiles files;
  SecretText lastPassword;
  std::vector<std::filesystem::path> untouchable;
};

TEST_F(BatchCommandTest, SeveralFilesTakeOnePasswordOneProgressWindowAndOneSummary) {
  addFiles({"/d/a.txt", "/d/b.txt", "/e/c.txt"});
  run({"/d/a.txt", "/d/b.txt", "/e/c.txt"}, "abc");

  EXPECT_EQ(ui.prompts.size(), 1u);
  EXPECT_TRUE(ui.confirmations.empty()) << "three files need no look first";
  EXPECT_EQ(ui.batchTitles, std::vector<std::string>{"正在加密"});
  for (const char* path : {"/d/a.txt", "/d/b.txt", "/e/c.txt"}) {
    EXPECT_TRUE(holds(path, kShiftedBy3)) << path;
  }
  EXPECT_EQ(ui.notices, std::vector<std::string>{"已加密 3 个文件。"});
  EXPECT_EQ(lastPassword.view(), "abc");
  // Each folder once, after its last file; every rename waited for it.
  EXPECT_EQ(files.syncedFolders, (std::vector<std::filesystem::path>{"/d", "/e"}));
  EXPECT_EQ(files.deferredSyncs, 3);
  EXPECT_EQ(files.workingDirectory, "/d");
}

TEST_F(BatchCommandTest, TheProgressWindowHearsTheFileUnderWayAndTheBytesOverTheWhole) {
  addFiles({"/d/a.txt", "/d/b.txt"});
  run({"/d/a.txt", "/d/b.txt"}, "abc");

  ASSERT_FALSE(ui.batchReports.empty());
  const BatchPosition& first = ui.batchReports.front();
  EXPECT_EQ(first.index, 0u);
  EXPECT_EQ(first.count, 2u);
  EXPECT_EQ(first.file, "/d/a.txt");
  EXPECT_EQ(first.doneBytes, 0u);
  EXPECT_EQ(first.totalBytes, 6u);
  const BatchPosition& last = ui.batchReports.back();
  EXPECT_EQ(last.index, 1u);
  EXPECT_EQ(last.file, "/d/b.txt");
  EXPECT_EQ(last.doneBytes, 6u);
  for (std::size_t i = 1; i < ui.batchReports.size(); ++i) {
    EXPECT_GE(ui.batchReports[i].doneBytes, ui.batchReports[i - 1].doneBytes);
  }
}

struct ConfirmationCase {
  const char* what;
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> items;
  bool asked;
};

class BatchConfirmation : public BatchCommandTest,
                          public ::testing::WithParamInterface<ConfirmationCase> {};

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder, int count) {
  std::vector<std::filesystem::path> paths;
  for (int i = 0; i < count; ++i) {
    paths.push_back(folder / ("f" + std::to_string(i) + ".txt"));
  }
  return paths;
}

TEST_P(BatchConfirmation, ComesForAFolderOrMoreThanTenFilesAndCancelsByDefault) {
  addFiles(GetParam().files);
  run(GetParam().items, "abc");  // no answer scripted: the default, 取消

  EXPECT_EQ(ui.confirmations.size(), GetParam().asked ? 1u : 0u) << GetParam().what;
  if (GetParam().asked) {
    EXPECT_TRUE(ui.batchTitles.empty()) << GetParam().what;
    EXPECT_TRUE(ui.notices.empty()) << GetParam().what;
    for (const std::filesystem::path& path : GetParam().files) {
      EXPECT_TRUE(holds(path, kContents)) << GetParam().what << ": " << path;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Batches, BatchConfirmation,
    ::testing::Values(ConfirmationCase{"ten files", filesIn("/d", 10), filesIn("/d", 10), false},
                      ConfirmationCase{"eleven files", filesIn("/d", 11), filesIn("/d", 11), true},
                      ConfirmationCase{"a folder of two", filesIn("/d", 2), {"/d"}, true},
                      ConfirmationCase{"a folder of one", filesIn("/d", 1), {"/d"}, true}));

TEST_F(BatchCommandTest, AConfirmedFolderIsRewrittenWholeAndTheLookSaysHowMuch) {
  addFiles({"/d/a.txt", "/d/sub/b.txt"});
  ui.confirmAnswers.push_back(true);
  run({"/d"}, "ab", kDecryptCommand);

  EXPECT_EQ(ui.confirmations, std::vector<std::string>{"将解密 2 个文件，共 0.01 GB。"});
  EXPECT_TRUE(holds("/d/a.txt", (Bytes{0x3f, 0x40, 0xfd})));
  EXPECT_TRUE(holds("/d/sub/b.txt", (Bytes{0x3f, 0x40, 0xfd})));
  EXPECT_EQ(ui.notices, std::vector<std::string>{"已解密 2 个文件。"});
}

TEST_F(BatchCommandTest, AMixedResultNamesEachFileLeftAndWhy) {
  addFiles({"/d/a.txt", "/d/b.txt", "/d/c.txt", "/d/d.txt"});
  files.unwritable.insert("/d/b.txt");
  files.unreadable.insert("/d/c.txt");
  files.reasons["/d/c.txt"] = FailureReason::InUse;
  files.stamps["/d/d.txt"] = FileStamp{9, 9, 9, 9};  // saved anew since it was listed
  run({"/d/a.txt", "/d/b.txt", "/d/c.txt", "/d/d.txt"}, "abc");

  EXPECT_TRUE(holds("/d/a.txt", kShiftedBy3));
  for (const char* left : {"/d/b.txt", "/d/c.txt", "/d/d.txt"}) {
    EXPECT_TRUE(holds(left, kContents)) << left;
  }
  EXPECT_EQ(ui.notices,
            std::vector<std::string>{"已加密 1 个文件。\r\n3 个文件未改变：\r\nb.txt（只读）\r\n"
                                     "c.txt（正被其他程序使用）\r\nd.txt（已被更改）"});
}

TEST_F(BatchCommandTest, ACancelBetweenFilesKeepsThoseDoneAndTouchesNoMore) {
  addFiles({"/d/a.txt", "/d/b.txt", "/e/c.txt"});
  // Reports: a's start, its two chunks, then b's start.
  ui.cancelAtReport = 4;
  run({"/d/a.txt", "/d/b.txt", "/e/c.txt"}, "abc");

  EXPECT_TRUE(holds("/d/a.txt", kShiftedBy3));
  EXPECT_TRUE(holds("/d/b.txt", kContents));
  EXPECT_TRUE(holds("/e/c.txt", kContents));
  EXPECT_EQ(files.rewrites, 1);
  EXPECT_EQ(ui.notices, std::vector<std::string>{"已取消。取消前已加密 1 个文件。"});
  // The folder of the file done is still made durable; the other needs nothing.
  EXPECT_EQ(files.syncedFolders, std::vector<std::filesystem::path>{"/d"});
}

TEST_F(BatchCommandTest, ACancelInTheMiddleOfAFileLeavesItWhole) {
  addFiles({"/d/a.txt", "/d/b.txt"});
  ui.cancelAtReport = 5;  // b's first chunk
  run({"/d/a.txt", "/d/b.txt"}, "abc");

  EXPECT_TRUE(holds("/d/a.txt", kShiftedBy3));
  EXPECT_TRUE(holds("/d/b.txt", kContents));
  EXPECT_EQ(ui.notices, std::vector<std::string>{"已取消。取消前已加密 1 个文件。"});
}

TEST_F(BatchCommandTest, ABatchThatComesToOneFileEndsAsOneFileDoes) {
  addFiles({"/d/a.txt"});
  ui.confirmAnswers = {true, true};
  run({"/d"}, "abc");
  EXPECT_EQ(ui.notices, std::vector<std::string>{"加密成功！"});

  files.unwritable.insert("/d/a.txt");
  run({"/d"}, "abc");
  EXPECT_EQ(ui.notices.size(), 1u) << "a failure of one file stays quiet";
}

TEST_F(BatchCommandTest, AFolderThatCouldNotBeReadIsNamedInTheSummary) {
  addFiles({"/d/a.txt", "/d/private/b.txt"});
  files.folders.insert("/d/private");
  files.unlistable.insert("/d/private");
  ui.confirmAnswers = {true};
  run({"/d"}, "abc");

  EXPECT_TRUE(holds("/d/a.txt", kShiftedBy3));
  EXPECT_TRUE(holds("/d/private/b.txt", kContents));
  // One file done is not the whole story here: the summary, not the one
  // file's notice.
  EXPECT_EQ(ui.notices,
            std::vector<std::string>{"已加密 1 个文件。\r\n1 个文件夹无法读取：\r\nprivate"});
}

TEST_F(BatchCommandTest, ACancelledPromptListsAndTouchesNothing) {
  addFiles({"/d/a.txt", "/d/b.txt"});
  files.folders.insert("/d");
  run({"/d/a.txt", "/d/b.txt"}, std::nullopt);

  EXPECT_TRUE(ui.confirmations.empty());
  EXPECT_TRUE(ui.batchTitles.empty());
  EXPECT_EQ(files.rewrites, 0);
  EXPECT_TRUE(files.enterRequests.empty());
  EXPECT_TRUE(ui.notices.empty());
}

TEST_F(BatchCommandTest, TheProgramsOwnFilesAreNeverRewritten) {
  addFiles({"/p/byteshift.exe", "/p/配置.ini", "/p/a.txt", "/p/b.txt"});
  untouchable = {"/p/byteshift.exe", "/p/配置.ini"};
  ui.confirmAnswers.push_back(true);
  run({"/p"}, "abc");

  EXPECT_TRUE(holds("/p/byteshift.exe", kContents));
  EXPECT_TRUE(holds("/p/配置.ini", kContents));
  EXPECT_TRUE(holds("/p/a.txt", kShiftedBy3));
  EXPECT_EQ(ui.notices, std::vector<std::string>{"已加密 2 个文件。"});
}

TEST_F(BatchCommandTest, AnEmptyFolderEndsQuietly) {
  files.folders.insert("/d");
  run({"/d"}, "abc");
  EXPECT_TRUE(ui.confirmations.empty());
  EXPECT_TRUE(ui.batchTitles.empty());
  EXPECT_TRUE(ui.notices.empty());
}

}  // namespace
}  // namespace byteshift
