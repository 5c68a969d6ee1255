#include <windows.h>

#include <gtest/gtest.h>

#include <optional>

#include "command_runs.h"
#include "files/win32/file_services_win32.h"
#include "scratch_tree.h"
#include "settings/gbk_texts.h"
#include "win32_test_files.h"

namespace byteshift::win32::testing {
namespace {

// run_disk_full.sh maps a drive to a small tmpfs and names it here.
constexpr wchar_t kSmallDriveVariable[] = L"BYTESHIFT_SMALL_DRIVE";
// Anything larger is not the tmpfs but the disk beneath its mount point.
constexpr ULONGLONG kMostDriveBytes = 64ull << 20;
// What the filler leaves free: less than any file the cases rewrite.
constexpr ULONGLONG kRoomLeft = 64u << 10;

std::optional<std::wstring> smallDrive() {
  std::wstring value(MAX_PATH, L'\0');
  const DWORD length =
      GetEnvironmentVariableW(kSmallDriveVariable, value.data(), static_cast<DWORD>(value.size()));
  if (length == 0 || length >= value.size()) {
    return std::nullopt;
  }
  value.resize(length);
  return value;
}

class DiskFull : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<std::wstring> drive = smallDrive();
    if (!drive) {
      GTEST_SKIP() << "no small drive: run_disk_full.sh maps one";
    }
    ULARGE_INTEGER available{};
    ULARGE_INTEGER total{};
    ASSERT_NE(GetDiskFreeSpaceExW(drive->c_str(), &available, &total, nullptr), FALSE);
    ASSERT_LE(total.QuadPart, kMostDriveBytes) << "the drive is not the small tmpfs";
    tree.emplace(*drive);
  }

  ULONGLONG freeBytes() const {
    ULARGE_INTEGER available{};
    EXPECT_NE(GetDiskFreeSpaceExW(tree->path().c_str(), &available, nullptr, nullptr), FALSE);
    return available.QuadPart;
  }

  // Takes all but kRoomLeft of the free space, so no copy of file fits.
  void fillUpBeside(const std::filesystem::path& file) {
    const ULONGLONG free = freeBytes();
    ASSERT_GT(free, kRoomLeft);
    putFile(filler(), Bytes(static_cast<std::size_t>(free - kRoomLeft)));
    ASSERT_LT(freeBytes(), fileBytes(file).size()) << "the copy would still fit";
  }

  // The file written, then the journals' folder made on the same drive and
  // the drive filled: room for neither a copy nor a journal.
  void fillUpWithJournalsBeside(const std::filesystem::path& file, const Bytes& bytes) {
    putFile(file, bytes);
    ASSERT_NE(CreateDirectoryW(journalsOnTheDrive().c_str(), nullptr), FALSE);
    fillUpBeside(file);
  }

  std::filesystem::path filler() const { return *tree / L"filler.bin"; }
  std::filesystem::path journalsOnTheDrive() const { return *tree / L"journals"; }

  std::optional<ScratchTree> tree;
};

// The journal goes elsewhere, and holds one chunk at a time: the file is
// rewritten where it is, and no room is taken for good.
TEST_F(DiskFull, WithoutRoomForACopyTheFileIsRewrittenWhereItIs) {
  const std::filesystem::path target = *tree / L"大文件.bin";
  const Bytes original = patternBytes(3u << 20);
  putFile(target, original);
  ASSERT_NO_FATAL_FAILURE(fillUpBeside(target));
  const ULONGLONG freeBefore = freeBytes();
  const ScratchTree journals;
  Bytes expected = original;
  for (const FileCommand* command : {&kEncryptCommand, &kDecryptCommand}) {
    SCOPED_TRACE(command->successNotice);
    const CommandRun run = runCommand(*command, target, {}, journals.path());
    EXPECT_EQ(run.notices, std::vector<std::string>{std::string(command->successNotice)});
    expected = shiftedBy(*command, expected);
    EXPECT_EQ(fileBytes(target), expected);
    EXPECT_EQ(tree->entries(), (std::set<std::wstring>{L"filler.bin", L"大文件.bin"}));
    EXPECT_TRUE(journals.entries().empty());
    EXPECT_EQ(freeBytes(), freeBefore);
  }
  EXPECT_EQ(expected, original);
}

// With its journal on the same full drive, not even one chunk's journal
// fits: the commands refuse before they write into the file.
TEST_F(DiskFull, FileCommandsRefuseWhenNotEvenTheJournalFits) {
  const std::filesystem::path target = *tree / L"大文件.bin";
  const std::filesystem::path journals = journalsOnTheDrive();
  const Bytes original = patternBytes(3u << 20);
  ASSERT_NO_FATAL_FAILURE(fillUpWithJournalsBeside(target, original));
  const ULONGLONG freeBefore = freeBytes();
  for (const FileCommand* command : {&kEncryptCommand, &kDecryptCommand}) {
    SCOPED_TRACE(command->successNotice);
    const CommandRun run = runCommand(*command, target, {}, journals);
    EXPECT_TRUE(run.reachedRewrite);
    EXPECT_TRUE(run.notices.empty());
    EXPECT_EQ(fileBytes(target), original);
    EXPECT_EQ(tree->entries(),
              (std::set<std::wstring>{L"filler.bin", L"journals\\", L"大文件.bin"}));
    EXPECT_EQ(freeBytes(), freeBefore);
  }
  // With the room back, the same command on the same file goes through.
  ASSERT_NE(DeleteFileW(filler().c_str()), FALSE);
  EXPECT_EQ(runCommand(kEncryptCommand, target, {}, journals).notices,
            std::vector<std::string>{"加密成功！"});
  EXPECT_EQ(fileBytes(target), shiftedBy(kEncryptCommand, original));
}

// What a batch's summary says of such a file.
TEST_F(DiskFull, ARewriteThatFitsNowhereSaysSo) {
  const std::filesystem::path target = *tree / L"大文件.bin";
  const std::filesystem::path journals = journalsOnTheDrive();
  const Bytes original = patternBytes(3u << 20);
  ASSERT_NO_FATAL_FAILURE(fillUpWithJournalsBeside(target, original));
  Win32FileServices files(Win32FileLayerOptions{journals});
  const ChunkTransform addOne =
      ChunkTransform::addition(1, [](std::span<std::uint8_t> chunk, std::uint8_t amount) {
        for (std::uint8_t& byte : chunk) {
          byte = static_cast<std::uint8_t>(byte + amount);
        }
      });
  const RewriteProgress goOn = [](std::uint64_t, std::uint64_t) { return true; };
  const RewriteResult result = files.rewriteFile(target, {addOne, goOn, std::nullopt, true});
  EXPECT_EQ(result.status, RewriteStatus::Failed);
  EXPECT_EQ(result.reason, FailureReason::NoSpace);
  EXPECT_EQ(fileBytes(target), original);
}

TEST_F(DiskFull, SettingsWriteLeavesTheSettingsFileAsItWas) {
  const std::filesystem::path settings = *tree / L"配置.ini";
  const Bytes original = settingsFile(kGbkYes, 300u << 10);
  putFile(settings, original);
  ASSERT_NO_FATAL_FAILURE(fillUpBeside(settings));
  const ULONGLONG freeBefore = freeBytes();
  writeSetting(settings, kGbkNo);
  EXPECT_EQ(fileBytes(settings), original);
  EXPECT_EQ(tree->entries(), (std::set<std::wstring>{L"filler.bin", L"配置.ini"}));
  EXPECT_EQ(freeBytes(), freeBefore);
  ASSERT_NE(DeleteFileW(filler().c_str()), FALSE);
  writeSetting(settings, kGbkNo);
  EXPECT_EQ(settingIn(settings), kGbkNo);
}

}  // namespace
}  // namespace byteshift::win32::testing
