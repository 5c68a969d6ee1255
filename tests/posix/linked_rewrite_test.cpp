// A file with more than one name, rewritten through the real Linux layer:
// every name sees the result, and a cancel or a failure in either pass
// leaves every name as it was, with nothing beside them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fault_injector.h"
#include "files/posix/file_services_posix.h"
#include "files/temp_names.h"
#include "rewrite_fixture.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using testing::addThree;
using testing::entryNames;
using testing::FaultInjector;
using testing::patternBytes;
using testing::readFileBytes;
using testing::shiftedByThree;
using testing::TempFolderTest;
using testing::writeFileBytes;

constexpr std::size_t kSmallChunk = 4096;
const Bytes kOriginal = patternBytes(3 * kSmallChunk + 100);

class LinkedRewriteTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    writeFileBytes(folder / "photo.jpg", kOriginal, 0640);
    std::filesystem::create_hard_link(folder / "photo.jpg", folder / "also.jpg");
    std::filesystem::create_directory(folder / "album");
    std::filesystem::create_hard_link(folder / "photo.jpg", folder / "album" / "elsewhere.jpg");
  }

  RewriteStatus rewrite(std::function<bool(std::uint64_t)> answer = {}) {
    return files.rewriteInChunks(folder / "photo.jpg", &addThree,
                                 [&](std::uint64_t done, std::uint64_t total) {
                                   EXPECT_EQ(total, kOriginal.size());
                                   return !answer || answer(done);
                                 });
  }

  // Every name holds these bytes, the file still has three names, and
  // nothing else is in the folder.
  void expectEveryNameHolds(const Bytes& bytes) {
    for (const char* name : {"photo.jpg", "also.jpg", "album/elsewhere.jpg"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(readFileBytes(folder / name), bytes);
    }
    struct stat status {};
    ASSERT_EQ(::stat((folder / "photo.jpg").c_str(), &status), 0);
    EXPECT_EQ(status.st_nlink, 3u);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(entryNames(folder), (std::vector<std::string>{"album", "also.jpg", "photo.jpg"}));
  }

  PosixFileServices files{{}, kSmallChunk};
};

TEST_F(LinkedRewriteTest, EveryNameSeesTheResult) {
  ASSERT_EQ(rewrite(), RewriteStatus::Done);
  expectEveryNameHolds(shiftedByThree(kOriginal));
}

TEST_F(LinkedRewriteTest, ACancelAtAnyReportOfEitherPassLeavesEveryNameAsItWas) {
  for (int at = 1; at <= 9; ++at) {
    SCOPED_TRACE("cancelled at report " + std::to_string(at));
    int reports = 0;
    EXPECT_EQ(rewrite([&](std::uint64_t) { return ++reports < at; }), RewriteStatus::Cancelled);
    expectEveryNameHolds(kOriginal);
  }
}

// The calls the in-place path adds, each failed in turn: the backup's name,
// the look for another command's lock, the writes in place, the syncs, and
// the leases, which it does not go without. A failed look at a lease counts
// as a break: in the copy, and with the file mixed.
struct LinkedFailure {
  const char* name;
  const char* call;
  int occurrence;
};

class LinkedFailures : public LinkedRewriteTest,
                       public ::testing::WithParamInterface<LinkedFailure> {};

TEST_P(LinkedFailures, LeaveEveryNameAsItWas) {
  {
    FaultInjector injector;
    injector.failCall(GetParam().call, EIO, GetParam().occurrence);
    EXPECT_EQ(rewrite(), RewriteStatus::Failed);
  }
  expectEveryNameHolds(kOriginal);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, LinkedFailures,
    ::testing::Values(LinkedFailure{"NamingTheBackup", "linkat", 1},
                      LinkedFailure{"TheFolderSyncAfterIt", "fsync folder", 1},
                      LinkedFailure{"TheBackupsSync", "fsync file", 1},
                      LinkedFailure{"LookingForAnotherCommand", "openat file", 2},
                      LinkedFailure{"OpeningInPlace", "openat file", 3},
                      LinkedFailure{"TheReadLeasesSignal", "fcntl setsig", 1},
                      LinkedFailure{"TheReadLease", "fcntl setlease read", 1},
                      LinkedFailure{"TheWriteLeasesSignal", "fcntl setsig", 2},
                      LinkedFailure{"TheWriteLease", "fcntl setlease write", 1},
                      LinkedFailure{"HoldingTheWriteLease", "fcntl duplicate", 2},
                      LinkedFailure{"ALookAtTheReadLease", "fcntl getlease", 2},
                      LinkedFailure{"ALookAtTheWriteLease", "fcntl getlease", 6},
                      LinkedFailure{"TheLastLookAtTheLease", "fcntl getlease", 9},
                      LinkedFailure{"TheFirstReadInPlace", "pread", 1},
                      LinkedFailure{"TheFirstWriteInPlace", "pwrite", 1},
                      LinkedFailure{"TheThirdWriteInPlace", "pwrite", 3},
                      LinkedFailure{"TheSyncInPlace", "fsync file", 2}),
    [](const ::testing::TestParamInfo<LinkedFailure>& row) { return row.param.name; });

// A dead command's backup, found by the next command in the folder on
// another file, is copied back into the file where it is, for every name.
TEST_F(LinkedRewriteTest, TheNextCommandPutsADeadCommandsBackupBack) {
  struct stat status {};
  ASSERT_EQ(::stat((folder / "photo.jpg").c_str(), &status), 0);
  Bytes mixed = shiftedByThree(kOriginal);
  std::copy(kOriginal.begin() + kSmallChunk, kOriginal.end(), mixed.begin() + kSmallChunk);
  {
    std::fstream out(folder / "photo.jpg", std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(mixed.data()),
              static_cast<std::streamsize>(mixed.size()));
  }
  std::array<std::uint8_t, byteshift::files::kTempRandomLength> random{};
  const std::string backup = *byteshift::files::backupName("photo.jpg", random, status.st_ino, 255);
  writeFileBytes(folder / backup, kOriginal, 0600);
  writeFileBytes(folder / "other.jpg", patternBytes(10));

  ASSERT_EQ(files.rewriteInChunks(folder / "other.jpg", &addThree, {}), RewriteStatus::Done);
  std::filesystem::remove(folder / "other.jpg");
  expectEveryNameHolds(kOriginal);
}

}  // namespace
}  // namespace byteshift
