// Why the Windows file services left a file, as a batch's summary names it:
// the read-only attribute, another process's share modes, a file gone, and
// the listing's stamp checked against the real file, under Wine.

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "command_runs.h"
#include "files/win32/file_layer_win32.h"
#include "files/win32/file_services_win32.h"
#include "held_file.h"
#include "scratch_tree.h"
#include "win32_test_files.h"

namespace byteshift::win32::testing {
namespace {

void addOne(std::span<std::uint8_t> chunk, std::uint8_t amount) {
  for (std::uint8_t& byte : chunk) {
    byte = static_cast<std::uint8_t>(byte + amount);
  }
}

const ChunkTransform kAddOne = ChunkTransform::addition(1, &addOne);
const RewriteProgress kGoOn = [](std::uint64_t, std::uint64_t) { return true; };

struct ReasonCase {
  const char* name;
  // Makes the refusal; what it returns (a holder) lasts for the rewrite.
  std::function<std::unique_ptr<HeldFile>(const std::filesystem::path&)> arrange;
  FailureReason reason;
  bool fileStays = true;
};

void PrintTo(const ReasonCase& row, std::ostream* out) { *out << row.name; }

std::unique_ptr<HeldFile> heldBy(const std::filesystem::path& path, HolderAccess access,
                                 HolderShare share) {
  auto holder = std::make_unique<HeldFile>(path, access, share);
  EXPECT_TRUE(holder->held());
  return holder;
}

class Reasons : public ::testing::TestWithParam<ReasonCase> {
 protected:
  ScratchTree tree;
  std::filesystem::path target = tree / L"照片.jpg";
  Bytes original = patternBytes(70000);
};

TEST_P(Reasons, AreToldForTheFileThatWasLeft) {
  putFile(target, original);
  Win32FileServices files;
  RewriteResult result;
  {
    const std::unique_ptr<HeldFile> holder = GetParam().arrange(target);
    result = files.rewriteFile(target, {kAddOne, kGoOn, std::nullopt, true});
  }
  EXPECT_EQ(result.status, RewriteStatus::Failed);
  EXPECT_EQ(result.reason, GetParam().reason);
  if (GetParam().fileStays) {
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(fileBytes(target), original);
    EXPECT_EQ(tree.entries(), std::set<std::wstring>{L"照片.jpg"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Wine, Reasons,
    ::testing::Values(ReasonCase{"ReadOnlyAttribute",
                                 [](const std::filesystem::path& path) {
                                   EXPECT_NE(
                                       SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY),
                                       FALSE);
                                   return std::unique_ptr<HeldFile>();
                                 },
                                 FailureReason::ReadOnly},
                      ReasonCase{"EditorSharingNothing",
                                 [](const std::filesystem::path& path) {
                                   return heldBy(path, HolderAccess::ReadWrite, HolderShare::None);
                                 },
                                 FailureReason::InUse},
                      ReasonCase{"EditorSharingReadsAndWrites",
                                 [](const std::filesystem::path& path) {
                                   return heldBy(path, HolderAccess::ReadWrite,
                                                 HolderShare::ReadWrite);
                                 },
                                 FailureReason::InUse},
                      ReasonCase{"ReaderSharingReads",
                                 [](const std::filesystem::path& path) {
                                   return heldBy(path, HolderAccess::Read, HolderShare::Read);
                                 },
                                 FailureReason::InUse},
                      ReasonCase{"Gone",
                                 [](const std::filesystem::path& path) {
                                   EXPECT_NE(DeleteFileW(path.c_str()), FALSE);
                                   return std::unique_ptr<HeldFile>();
                                 },
                                 FailureReason::Gone, false}),
    [](const ::testing::TestParamInfo<ReasonCase>& row) { return std::string(row.param.name); });

// The stamp a listing takes: the layer's own identity of the file.
FileStamp stampOf(const std::filesystem::path& path) {
  FileCalls calls;
  Win32FileLayer layer(calls);
  const std::unique_ptr<files::FileLayer::Target> target =
      layer.openTarget(path, files::MissingFile::Refuse);
  EXPECT_TRUE(target && target->existing);
  return target && target->existing ? files::stampOf(*target->existing) : FileStamp{};
}

TEST(ListedStamps, TakeOnlyTheFileTheListingSaw) {
  ScratchTree tree;
  const std::filesystem::path target = tree / L"照片.jpg";
  const Bytes original = patternBytes(5000);
  putFile(target, original);
  Win32FileServices files;
  const FileStamp listed = stampOf(target);
  putFile(tree / L"新.jpg", original);
  ASSERT_NE(MoveFileExW((tree / L"新.jpg").c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING),
            FALSE);
  const RewriteResult replaced = files.rewriteFile(target, {kAddOne, kGoOn, listed, true});
  EXPECT_EQ(replaced.status, RewriteStatus::Failed);
  EXPECT_EQ(replaced.reason, FailureReason::Changed);
  EXPECT_EQ(fileBytes(target), original);

  const RewriteResult same = files.rewriteFile(target, {kAddOne, kGoOn, stampOf(target), true});
  EXPECT_EQ(same.status, RewriteStatus::Done);
  EXPECT_TRUE(files.syncFolder(tree.path()));
  ASSERT_NE(DeleteFileW(target.c_str()), FALSE);
  EXPECT_EQ(files.rewriteFile(target, {kAddOne, kGoOn, listed, true}).reason, FailureReason::Gone);
}

}  // namespace
}  // namespace byteshift::win32::testing
