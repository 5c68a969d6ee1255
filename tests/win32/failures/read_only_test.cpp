#include <windows.h>

#include <gtest/gtest.h>

#include "command_runs.h"
#include "scratch_tree.h"
#include "settings/gbk_texts.h"
#include "win32_test_files.h"

namespace byteshift::win32::testing {
namespace {

class ReadOnlyAttribute : public ::testing::Test {
 protected:
  void makeReadOnly(const std::filesystem::path& path) const {
    ASSERT_NE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY), FALSE);
  }
  void expectStillReadOnly(const std::filesystem::path& path) const {
    EXPECT_EQ(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY,
              DWORD{FILE_ATTRIBUTE_READONLY});
  }

  ScratchTree tree;
};

TEST_F(ReadOnlyAttribute, FileCommandsRefuseAReadOnlyFile) {
  const std::filesystem::path target = tree / L"只读.bin";
  const Bytes original = patternBytes(5000);
  putFile(target, original);
  makeReadOnly(target);
  for (const FileCommand* command : {&kEncryptCommand, &kDecryptCommand}) {
    SCOPED_TRACE(command->successNotice);
    const CommandRun run = runCommand(*command, target);
    EXPECT_TRUE(run.reachedRewrite);
    EXPECT_TRUE(run.notices.empty());
    EXPECT_EQ(fileBytes(target), original);
    expectStillReadOnly(target);
    EXPECT_EQ(tree.entries(), std::set<std::wstring>{L"只读.bin"});
  }
  ASSERT_NE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL), FALSE);
  EXPECT_EQ(runCommand(kEncryptCommand, target).notices, std::vector<std::string>{"加密成功！"});
}

TEST_F(ReadOnlyAttribute, SettingsWriteLeavesAReadOnlySettingsFileAsItWas) {
  const std::filesystem::path settings = tree / L"配置.ini";
  const Bytes original = settingsFile(kGbkYes, 2000);
  putFile(settings, original);
  makeReadOnly(settings);
  writeSetting(settings, kGbkNo);
  EXPECT_EQ(fileBytes(settings), original);
  expectStillReadOnly(settings);
  EXPECT_EQ(tree.entries(), std::set<std::wstring>{L"配置.ini"});
  ASSERT_NE(SetFileAttributesW(settings.c_str(), FILE_ATTRIBUTE_NORMAL), FALSE);
  writeSetting(settings, kGbkNo);
  EXPECT_EQ(settingIn(settings), kGbkNo);
}

}  // namespace
}  // namespace byteshift::win32::testing
