#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fault_injector.h"
#include "files/posix/file_services_posix.h"
#include "files/rewrite_engine.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using testing::entryNames;
using testing::FaultInjector;
using testing::folderState;
using testing::patternBytes;
using testing::permissionBits;
using testing::readFileBytes;
using testing::TempFolderTest;
using testing::writeFileBytes;

const Bytes kOriginal = patternBytes(3000);
// Large enough to take several writes.
const Bytes kReplacement = patternBytes(2 * files::kLargestCall + 11);

// Calls whose failure cannot undo a rewrite: the owner is carried over only
// where the system allows it, stale temps are only looked for, the clock
// stands in for the random source, and once the rename is done the new
// contents are in place (the temp stays open and locked until then). Before
// the rename, the only file closed is the original, read for its extended
// attributes, and its close counts as the source's does.
const std::set<std::string> kToleratedFailures = {"fchown",       "list folder", "getrandom",
                                                  "fsync folder", "close file",  "close folder"};

class RewriteFailureTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    path = folder / "photo.jpg";
    putOriginalBack();
  }

  // A file of another user when run as root, so that the owner is carried over.
  void putOriginalBack() {
    writeFileBytes(path, kOriginal, 0640);
    if (testing::runningAsRoot()) {
      ASSERT_EQ(::chown(path.c_str(), 4321, 8765), 0);
    }
  }

  void expectRewritten() {
    EXPECT_EQ(readFileBytes(path), kReplacement);
    EXPECT_EQ(permissionBits(path), 0640u);
    EXPECT_EQ(entryNames(folder), std::vector<std::string>{"photo.jpg"});
  }

  PosixFileServices files;
  std::filesystem::path path;
};

std::size_t positionOf(const std::vector<std::string>& log, const std::string& call) {
  return static_cast<std::size_t>(std::find(log.begin(), log.end(), call) - log.begin());
}

TEST_F(RewriteFailureTest, TempIsCompleteAndSyncedBeforeTheRenameAndTheFolderAfter) {
  std::vector<std::string> log;
  {
    FaultInjector injector;
    ASSERT_TRUE(files.writeWholeFile(path, kReplacement));
    log = injector.log();
    EXPECT_GE(injector.count("write"), 3u);
    EXPECT_EQ(injector.count("renameat"), 1u);
    EXPECT_EQ(injector.count("unlinkat"), 0u);
  }
  const std::size_t rename = positionOf(log, "renameat");
  ASSERT_LT(rename, log.size());
  for (const char* before :
       {"openat tmpfile", "flock", "write", "fchmod", "fsync file", "linkat"}) {
    EXPECT_LT(positionOf(log, before), rename) << before;
  }
  EXPECT_EQ(std::count(log.begin() + static_cast<std::ptrdiff_t>(rename), log.end(), "close file"),
            1);
  EXPECT_EQ(std::count(log.begin() + static_cast<std::ptrdiff_t>(rename), log.end(), "write"), 0);
  EXPECT_GT(positionOf(log, "fsync folder"), rename);
  EXPECT_LT(positionOf(log, "fsync folder"), log.size());
  expectRewritten();
}

struct StepCase {
  const char* name;
  const char* call;  // empty: no call fails
  int error;
  int occurrence;
  bool shortWrites;
};

class FailedStep : public RewriteFailureTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(FailedStep, LeavesTheOriginalAndNoTempFile) {
  const auto before = folderState(folder);
  bool written = true;
  {
    FaultInjector injector;
    injector.shortWrites = GetParam().shortWrites;
    injector.failCall(GetParam().call, GetParam().error, GetParam().occurrence);
    written = files.writeWholeFile(path, kReplacement);
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(folderState(folder), before);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailedStep,
    ::testing::Values(StepCase{"ResolvePath", "realpath", EACCES, 1, false},
                      StepCase{"OpenFolder", "openat folder", EACCES, 1, false},
                      StepCase{"FolderStatus", "fstat folder", EIO, 1, false},
                      StepCase{"FolderAccess", "faccessat", EACCES, 1, false},
                      StepCase{"MountStatus", "fstatvfs", EIO, 1, false},
                      StepCase{"FileStatus", "fstatat", EIO, 1, false},
                      StepCase{"FileAccess", "faccessat", EACCES, 2, false},
                      StepCase{"CreateTemp", "openat tmpfile", ENOSPC, 1, false},
                      StepCase{"CreateTempOverQuota", "openat tmpfile", EDQUOT, 1, false},
                      StepCase{"LockTemp", "flock", ENOLCK, 1, false},
                      StepCase{"FirstWrite", "write", ENOSPC, 1, false},
                      StepCase{"LastWrite", "write", EIO, 3, false},
                      StepCase{"ShortWriteThenDiskFull", "write", ENOSPC, 2, true},
                      StepCase{"SetMode", "fchmod", EPERM, 1, false},
                      StepCase{"TempStatus", "fstat file", EIO, 1, false},
                      StepCase{"SyncTemp", "fsync file", EIO, 1, false},
                      StepCase{"NameTemp", "linkat", EIO, 1, false},
                      StepCase{"Rename", "renameat", EBUSY, 1, false}),
    [](const ::testing::TestParamInfo<StepCase>& row) { return row.param.name; });

class SurvivedStep : public RewriteFailureTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(SurvivedStep, StillPutsTheNewContentsInPlace) {
  bool written = false;
  {
    FaultInjector injector;
    injector.shortWrites = GetParam().shortWrites;
    injector.failCall(GetParam().call, GetParam().error, GetParam().occurrence);
    written = files.writeWholeFile(path, kReplacement);
  }
  EXPECT_TRUE(written);
  expectRewritten();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SurvivedStep,
    ::testing::Values(StepCase{"InterruptedWriteIsRetried", "write", EINTR, 2, false},
                      StepCase{"ShortWritesAreContinued", "", 0, 0, true},
                      StepCase{"OwnerNotCarriedOver", "fchown", EPERM, 1, false},
                      StepCase{"FolderSyncAfterRename", "fsync folder", EIO, 1, false},
                      StepCase{"StaleTempsNotLookedFor", "list folder", EIO, 1, false},
                      StepCase{"NamelessTempUnsupported", "openat tmpfile", EOPNOTSUPP, 1, false},
                      StepCase{"NoRandomSource", "getrandom", ENOSYS, 1, false},
                      StepCase{"TempCloseAfterRename", "close file", EIO, 2, false},
                      StepCase{"FolderClose", "close folder", EIO, 1, false}),
    [](const ::testing::TestParamInfo<StepCase>& row) { return row.param.name; });

// Fails the first call, then the second, and so on through a whole rewrite.
TEST_F(RewriteFailureTest, AnySingleFailedCallLeavesOldOrNewContentsAndNoTempFile) {
  std::vector<std::string> calls;
  {
    FaultInjector injector;
    ASSERT_TRUE(files.writeWholeFile(path, kReplacement));
    calls = injector.log();
  }
  ASSERT_FALSE(calls.empty());
  const std::size_t rename = positionOf(calls, "renameat") + 1;
  ASSERT_LE(rename, calls.size());
  for (std::size_t n = 1; n <= calls.size(); ++n) {
    const std::string& call = calls[n - 1];
    SCOPED_TRACE("call " + std::to_string(n) + ": " + call);
    putOriginalBack();
    const auto before = folderState(folder);
    bool written = false;
    {
      FaultInjector injector;
      injector.failNthCall(static_cast<int>(n), EIO);
      written = files.writeWholeFile(path, kReplacement);
    }
    EXPECT_EQ(written, kToleratedFailures.count(call) == 1 && (call != "close file" || n > rename));
    if (written) {
      expectRewritten();
    } else {
      EXPECT_EQ(folderState(folder), before);
    }
  }
}

}  // namespace
}  // namespace byteshift
