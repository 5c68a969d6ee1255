#include "held_file.h"

#include <gtest/gtest.h>

#include <ostream>

#include "command_runs.h"
#include "scratch_tree.h"
#include "settings/gbk_texts.h"
#include "win32_test_files.h"

namespace byteshift::win32::testing {
namespace {

struct HoldCase {
  const char* name;
  HolderAccess access;
  HolderShare share;
};

void PrintTo(const HoldCase& holder, std::ostream* out) { *out << holder.name; }

// An editor that writes the file may do so at any moment, whatever it
// shares, so replacing the file under it would lose or tear its work; a
// reader that denies deleting keeps the file from being replaced at all.
const HoldCase kHoldCases[] = {
    {"EditorSharingNothing", HolderAccess::ReadWrite, HolderShare::None},
    {"EditorSharingReads", HolderAccess::ReadWrite, HolderShare::Read},
    {"EditorSharingReadsAndWrites", HolderAccess::ReadWrite, HolderShare::ReadWrite},
    {"ReaderSharingNothing", HolderAccess::Read, HolderShare::None},
    {"ReaderSharingReads", HolderAccess::Read, HolderShare::Read},
    {"ReaderSharingReadsAndWrites", HolderAccess::Read, HolderShare::ReadWrite},
};

class HeldByAnotherProcess : public ::testing::TestWithParam<HoldCase> {
 protected:
  ScratchTree tree;
  std::filesystem::path target = tree / L"视频.bin";
  Bytes original = patternBytes(70000);
};

TEST_P(HeldByAnotherProcess, FileCommandsRefuseQuietlyAndLeaveTheFileAsItWas) {
  putFile(target, original);
  HeldFile holder(target, GetParam().access, GetParam().share);
  ASSERT_TRUE(holder.held());
  for (const FileCommand* command : {&kEncryptCommand, &kDecryptCommand}) {
    SCOPED_TRACE(command->successNotice);
    const CommandRun run = runCommand(*command, target);
    EXPECT_TRUE(run.reachedRewrite);
    EXPECT_TRUE(run.notices.empty());
    EXPECT_EQ(tree.entries(), std::set<std::wstring>{L"视频.bin"});
  }
  holder.release();
  EXPECT_EQ(fileBytes(target), original);
}

// The refusal came from the other process: once it lets go, the same
// command on the same file goes through.
TEST_P(HeldByAnotherProcess, TheCommandWorksOnceTheOtherProcessLetsGo) {
  putFile(target, original);
  HeldFile holder(target, GetParam().access, GetParam().share);
  ASSERT_TRUE(holder.held());
  ASSERT_TRUE(runCommand(kEncryptCommand, target).notices.empty());
  holder.release();
  EXPECT_EQ(runCommand(kEncryptCommand, target).notices, std::vector<std::string>{"加密成功！"});
  EXPECT_EQ(fileBytes(target), shiftedBy(kEncryptCommand, original));
  EXPECT_EQ(tree.entries(), std::set<std::wstring>{L"视频.bin"});
}

TEST_P(HeldByAnotherProcess, SettingsWriteLeavesTheSettingsFileAsItWas) {
  const std::filesystem::path settings = tree / L"配置.ini";
  const Bytes before = settingsFile(kGbkYes, 2000);
  putFile(settings, before);
  HeldFile holder(settings, GetParam().access, GetParam().share);
  ASSERT_TRUE(holder.held());
  writeSetting(settings, kGbkNo);
  EXPECT_EQ(tree.entries(), std::set<std::wstring>{L"配置.ini"});
  holder.release();
  EXPECT_EQ(fileBytes(settings), before);
}

INSTANTIATE_TEST_SUITE_P(Holders, HeldByAnotherProcess, ::testing::ValuesIn(kHoldCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace byteshift::win32::testing
