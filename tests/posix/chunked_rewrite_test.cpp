#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fault_injector.h"
#include "rewrite_fixture.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using testing::ChunkedRewriteTest;
using testing::entryNames;
using testing::FaultInjector;
using testing::folderState;
using testing::kChunk;
using testing::patternBytes;
using testing::permissionBits;
using testing::readFileBytes;
using testing::shiftedByThree;
using testing::writeFileBytes;

struct SizeCase {
  const char* name;
  std::size_t size;
};

class RewriteOfSize : public ChunkedRewriteTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(RewriteOfSize, ShiftsEveryByteAndReportsEachChunk) {
  const Bytes original = patternBytes(GetParam().size);
  putFile(original, 0640);
  ASSERT_EQ(rewrite(), RewriteStatus::Done);
  EXPECT_EQ(readFileBytes(path), shiftedByThree(original));
  EXPECT_EQ(permissionBits(path), 0640u);
  EXPECT_EQ(entryNames(folder), std::vector<std::string>{"photo.jpg"});

  std::vector<std::uint64_t> expected;
  for (std::uint64_t done = 0; done < original.size();) {
    done = std::min<std::uint64_t>(done + kChunk, original.size());
    expected.push_back(done);
  }
  // Once more after the copy is durable, where a cancel still counts.
  expected.push_back(original.size());
  EXPECT_EQ(reports, expected);
  EXPECT_EQ(totals, std::vector<std::uint64_t>(expected.size(), original.size()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, RewriteOfSize,
                         ::testing::Values(SizeCase{"Empty", 0}, SizeCase{"OneByte", 1},
                                           SizeCase{"ChunkLessOne", kChunk - 1},
                                           SizeCase{"OneChunk", kChunk},
                                           SizeCase{"ChunkAndOne", kChunk + 1},
                                           SizeCase{"SeveralChunks", 3 * kChunk + 5}),
                         [](const ::testing::TestParamInfo<SizeCase>& row) {
                           return row.param.name;
                         });

TEST_F(ChunkedRewriteTest, SymlinkIsFollowedAndStaysALink) {
  putFile(patternBytes(100));
  std::filesystem::create_symlink("photo.jpg", folder / "shortcut");
  ASSERT_EQ(rewrite(folder / "shortcut"), RewriteStatus::Done);
  EXPECT_EQ(readFileBytes(path), shiftedByThree(patternBytes(100)));
  EXPECT_EQ(std::filesystem::read_symlink(folder / "shortcut"), "photo.jpg");
  EXPECT_EQ(entryNames(folder), (std::vector<std::string>{"photo.jpg", "shortcut"}));
}

TEST_F(ChunkedRewriteTest, OwnerIsCarriedOverWhenRoot) {
  if (!testing::runningAsRoot()) {
    GTEST_SKIP() << "only root can own a file for another user";
  }
  putFile(patternBytes(100));
  ASSERT_EQ(::chown(path.c_str(), 4321, 8765), 0);
  ASSERT_EQ(rewrite(), RewriteStatus::Done);
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 4321u);
  EXPECT_EQ(status.st_gid, 8765u);
}

// Each case makes the folder's contents and returns the path to rewrite; the
// rewrite is refused and the folder stays as it was. A missing file is never
// created.
struct RefusalCase {
  const char* name;
  std::filesystem::path (*make)(const std::filesystem::path& folder);
};

const Bytes kContents = patternBytes(1000);

std::filesystem::path makeMissingFile(const std::filesystem::path& folder) {
  return folder / "photo.jpg";
}

std::filesystem::path makeDanglingLink(const std::filesystem::path& folder) {
  std::filesystem::create_symlink("gone.jpg", folder / "link");
  return folder / "link";
}

std::filesystem::path makeReadOnlyFile(const std::filesystem::path& folder) {
  writeFileBytes(folder / "photo.jpg", kContents, 0444);
  return folder / "photo.jpg";
}

std::filesystem::path makeFileInReadOnlyFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directory(folder / "locked");
  writeFileBytes(folder / "locked" / "photo.jpg", kContents);
  EXPECT_EQ(::chmod((folder / "locked").c_str(), 0555), 0);
  return folder / "locked" / "photo.jpg";
}

std::filesystem::path makeFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directory(folder / "album");
  return folder / "album";
}

std::filesystem::path makeFifo(const std::filesystem::path& folder) {
  EXPECT_EQ(::mkfifo((folder / "pipe").c_str(), 0666), 0);
  return folder / "pipe";
}

std::filesystem::path makeEmptyPath(const std::filesystem::path& /*folder*/) { return {}; }

class RefusedRewrite : public ChunkedRewriteTest,
                       public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedRewrite, FailsAndTouchesNothing) {
  const std::filesystem::path target = GetParam().make(folder);
  const auto before = folderState(folder);
  EXPECT_EQ(rewrite(target), RewriteStatus::Failed);
  EXPECT_EQ(folderState(folder), before);
  EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RefusedRewrite,
    ::testing::Values(RefusalCase{"MissingFile", makeMissingFile},
                      RefusalCase{"DanglingSymlink", makeDanglingLink},
                      RefusalCase{"ReadOnlyFileEvenForRoot", makeReadOnlyFile},
                      RefusalCase{"FileInReadOnlyFolderEvenForRoot", makeFileInReadOnlyFolder},
                      RefusalCase{"Folder", makeFolder}, RefusalCase{"Fifo", makeFifo},
                      RefusalCase{"EmptyPath", makeEmptyPath}),
    [](const ::testing::TestParamInfo<RefusalCase>& row) { return row.param.name; });

TEST_F(ChunkedRewriteTest, ReadOnlyMountIsRefusedBeforeAnythingIsOpened) {
  putFile(kContents);
  const auto before = folderState(folder);
  FaultInjector injector;
  injector.readOnlyMount = true;
  EXPECT_EQ(rewrite(), RewriteStatus::Failed);
  EXPECT_EQ(folderState(folder), before);
  EXPECT_EQ(injector.fileOpens().size(), 0u);
}

struct SpaceCase {
  const char* name;
  std::uint64_t missing;  // bytes short of the file's size
};

class NoSpace : public ChunkedRewriteTest, public ::testing::WithParamInterface<SpaceCase> {};

TEST_P(NoSpace, EndsBeforeWritingAnything) {
  const Bytes original = patternBytes(2 * kChunk);
  putFile(original);
  const auto before = folderState(folder);
  FaultInjector injector;
  injector.freeSpace = original.size() - GetParam().missing;
  EXPECT_EQ(rewrite(), RewriteStatus::Failed);
  EXPECT_EQ(folderState(folder), before);
  EXPECT_EQ(injector.count("openat tmpfile") + injector.count("openat temp"), 0u);
  EXPECT_EQ(injector.count("write"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Shortfalls, NoSpace,
                         ::testing::Values(SpaceCase{"OneBlockShort", 4096},
                                           SpaceCase{"NoSpaceAtAll", 2 * kChunk}),
                         [](const ::testing::TestParamInfo<SpaceCase>& row) {
                           return row.param.name;
                         });

TEST_F(ChunkedRewriteTest, JustEnoughSpaceIsEnough) {
  putFile(patternBytes(2 * kChunk));
  FaultInjector injector;
  injector.freeSpace = 2 * kChunk;
  EXPECT_EQ(rewrite(), RewriteStatus::Done);
}

// Stops at each chunk boundary in turn, the last one too, and at the last
// report, once the copy is durable.
TEST_F(ChunkedRewriteTest, CancelAtAnyReportLeavesTheOriginalAndNoTemp) {
  const Bytes original = patternBytes(3 * kChunk + 7);
  putFile(original);
  const auto before = folderState(folder);
  for (std::size_t stop = 1; stop <= 5; ++stop) {
    SCOPED_TRACE("cancelled at report " + std::to_string(stop));
    std::size_t heard = 0;
    const RewriteStatus status = files.rewriteInChunks(
        path, &testing::addThree, [&](std::uint64_t, std::uint64_t) { return ++heard < stop; });
    EXPECT_EQ(status, RewriteStatus::Cancelled);
    EXPECT_EQ(heard, stop);
    EXPECT_EQ(folderState(folder), before);
  }
}

TEST_F(ChunkedRewriteTest, EmptyProgressHookNeverCancels) {
  putFile(patternBytes(kChunk + 1));
  ASSERT_EQ(files.rewriteInChunks(path, &testing::addThree, {}), RewriteStatus::Done);
  EXPECT_EQ(readFileBytes(path), shiftedByThree(patternBytes(kChunk + 1)));
}

// Another program acts at a chosen point of the rewrite; its work must stay
// as it left it, with no temp of ours beside it.
struct RaceCase {
  const char* name;
  const char* call;  // the action runs just before this call
  int occurrence;
  void (*act)(const std::filesystem::path& file);
  Bytes expected;  // empty: the file is gone
};

const Bytes kOriginal = patternBytes(2 * kChunk + 100);
const Bytes kTheirs = patternBytes(5000);

Bytes sameSizeEdit() {
  Bytes edited = kOriginal;
  edited[kChunk + 1] ^= 0xffu;
  return edited;
}

Bytes appended() {
  Bytes longer = kOriginal;
  longer.insert(longer.end(), {1, 2, 3});
  return longer;
}

void saveByRename(const std::filesystem::path& file) {
  const std::filesystem::path theirs = file.parent_path() / "~photo.jpg.tmp";
  writeFileBytes(theirs, kTheirs);
  std::filesystem::rename(theirs, file);
}

void editInPlace(const std::filesystem::path& file) {
  const int descriptor = ::open(file.c_str(), O_WRONLY);
  ASSERT_GE(descriptor, 0);
  const std::uint8_t flipped = sameSizeEdit()[kChunk + 1];
  EXPECT_EQ(::pwrite(descriptor, &flipped, 1, static_cast<off_t>(kChunk + 1)), 1);
  ::close(descriptor);
}

void appendInPlace(const std::filesystem::path& file) {
  const int descriptor = ::open(file.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(descriptor, 0);
  const std::uint8_t tail[] = {1, 2, 3};
  EXPECT_EQ(::write(descriptor, tail, sizeof tail), 3);
  ::close(descriptor);
}

void truncateInPlace(const std::filesystem::path& file) {
  std::filesystem::resize_file(file, kChunk / 2);
}

Bytes truncated() { return Bytes(kOriginal.begin(), kOriginal.begin() + kChunk / 2); }

void deleteFile(const std::filesystem::path& file) { std::filesystem::remove(file); }

class Race : public ChunkedRewriteTest, public ::testing::WithParamInterface<RaceCase> {};

// Where the kernel grants no lease, as on file systems without them: a
// writer in this very thread would otherwise wait for the lease it breaks
// (tests/reliability/lease_test.cpp has writers the lease holds off).
TEST_P(Race, KeepsTheOtherProgramsWork) {
  putFile(kOriginal);
  RewriteStatus status = RewriteStatus::Done;
  {
    FaultInjector injector;
    injector.failCall("fcntl setlease read", EINVAL);
    injector.runBefore(
        GetParam().call, [this] { GetParam().act(path); }, GetParam().occurrence);
    status = rewrite();
  }
  EXPECT_EQ(status, RewriteStatus::Failed);
  if (GetParam().expected.empty()) {
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(entryNames(folder).empty());
  } else {
    EXPECT_EQ(readFileBytes(path), GetParam().expected);
    EXPECT_EQ(entryNames(folder), std::vector<std::string>{"photo.jpg"});
  }
}

// The last look before the rename is the name's: the target's own check
// was the first look at a name, and the open source file was looked at just
// before. Those who act later than that are caught by the name alone.
constexpr int kLastLook = 2;

INSTANTIATE_TEST_SUITE_P(
    Writers, Race,
    ::testing::Values(
        RaceCase{"SavedByRenameBeforeTheLastLook", "fstatat", kLastLook, saveByRename, kTheirs},
        RaceCase{"SavedByRenameWhileRead", "read", 1, saveByRename, kTheirs},
        RaceCase{"EditedInPlaceBeforeTheLastLook", "fstatat", kLastLook, editInPlace,
                 sameSizeEdit()},
        RaceCase{"EditedInPlaceWhileTheTempIsSynced", "fsync file", 1, editInPlace, sameSizeEdit()},
        RaceCase{"EditedInPlaceWhileRead", "write", 1, editInPlace, sameSizeEdit()},
        RaceCase{"GrewBeforeTheReplace", "fsync file", 1, appendInPlace, appended()},
        RaceCase{"GrewBeforeTheRead", "read", 1, appendInPlace, appended()},
        RaceCase{"ShrankWhileRead", "write", 1, truncateInPlace, truncated()},
        RaceCase{"DeletedWhileRead", "write", 1, deleteFile, {}},
        RaceCase{"DeletedBeforeTheLastLook", "fstatat", kLastLook, deleteFile, {}},
        // The temp is named before the last look, so a save meanwhile is seen.
        RaceCase{"SavedByRenameWhileTheTempIsNamed", "linkat", 1, saveByRename, kTheirs},
        RaceCase{"EditedInPlaceWhileTheTempIsNamed", "linkat", 1, editInPlace, sameSizeEdit()},
        RaceCase{"DeletedWhileTheTempIsNamed", "linkat", 1, deleteFile, {}}),
    [](const ::testing::TestParamInfo<RaceCase>& row) { return row.param.name; });

// What a killed run and a live one leave in the folder.
class TempsInTheFolder : public ChunkedRewriteTest {
 protected:
  void SetUp() override {
    ChunkedRewriteTest::SetUp();
    putFile(kContents);
  }

  std::filesystem::path putTemp(const std::string& name) {
    writeFileBytes(folder / name, kContents, 0600);
    return folder / name;
  }
};

TEST_F(TempsInTheFolder, StaleTempsOfTheFileAreRemovedByTheNextRewrite) {
  putTemp(".photo.jpg.byteshift-ab3de6gh9j.tmp");
  putTemp(".photo.jpg.byteshift-0000000000.tmp");
  ASSERT_EQ(rewrite(), RewriteStatus::Done);
  EXPECT_EQ(entryNames(folder), std::vector<std::string>{"photo.jpg"});
}

// The stem is cut to keep the name within 255 bytes, on a character boundary.
TEST_F(TempsInTheFolder, StaleTempOfALongNameIsRemoved) {
  std::string name;
  for (int i = 0; i < 85; ++i) {
    name += "照";  // 255 bytes in all
  }
  writeFileBytes(folder / name, kContents);
  putTemp("." + name.substr(0, 76 * 3) + ".byteshift-ab3de6gh9j.tmp");
  ASSERT_EQ(rewrite(folder / name), RewriteStatus::Done);
  EXPECT_EQ(entryNames(folder), (std::vector<std::string>{"photo.jpg", name}));
}

TEST_F(TempsInTheFolder, AnotherFilesStaleTempGoesAndLookalikesAreLeftAlone) {
  putTemp(".other.jpg.byteshift-ab3de6gh9j.tmp");
  const std::vector<std::string> others = {
      ".photo.jpg.byteshift-ab3de6gh9.tmp",    // too short
      ".photo.jpg.byteshift-ab3de6gh9j.tmp~",  // not the ending
      ".photo.jpg.byteshift-ab3de6g-9j.tmp",   // not our alphabet
      "photo.jpg.byteshift-ab3de6gh9j.tmp",    // not hidden
  };
  for (const std::string& other : others) {
    putTemp(other);
  }
  std::filesystem::create_directory(folder / ".photo.jpg.byteshift-folder0000.tmp");
  ASSERT_EQ(rewrite(), RewriteStatus::Done);
  std::vector<std::string> expected = others;
  expected.push_back(".photo.jpg.byteshift-folder0000.tmp");
  expected.push_back("photo.jpg");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entryNames(folder), expected);
}

// The lock is on the open file description, so another open one in this
// process stands for another live writer.
TEST_F(TempsInTheFolder, LiveWritersTempIsLeftAlone) {
  const std::filesystem::path live = putTemp(".photo.jpg.byteshift-ab3de6gh9j.tmp");
  const int writer = ::open(live.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  EXPECT_EQ(rewrite(), RewriteStatus::Done);
  EXPECT_EQ(readFileBytes(live), kContents);
  ::close(writer);
  EXPECT_EQ(entryNames(folder),
            (std::vector<std::string>{".photo.jpg.byteshift-ab3de6gh9j.tmp", "photo.jpg"}));
}

// A temp that another run put in place between the look and the lock is a
// different file under the same name, and is left alone.
TEST_F(TempsInTheFolder, TempReplacedWhileItIsLookedAtIsLeftAlone) {
  const std::filesystem::path stale = putTemp(".photo.jpg.byteshift-ab3de6gh9j.tmp");
  FaultInjector injector;
  injector.runBefore("flock", [&] {
    const std::filesystem::path fresh = folder / "fresh";
    writeFileBytes(fresh, patternBytes(7), 0600);
    std::filesystem::rename(fresh, stale);
  });
  EXPECT_EQ(rewrite(), RewriteStatus::Done);
  EXPECT_EQ(readFileBytes(stale), patternBytes(7));
}

// Whoever looks while the temp has a name finds it locked: the named one
// from its creation, the nameless one once it is linked, until the rename.
class LockedTemp : public ChunkedRewriteTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LockedTemp, WhileItHasAName) {
  putFile(kContents);
  std::vector<std::string> seen;
  int lockResult = 0;
  int lockError = 0;
  {
    FaultInjector injector;
    if (!GetParam()) {
      injector.failCall("openat tmpfile", EOPNOTSUPP);
    }
    injector.runBefore(GetParam() ? "renameat" : "write", [&] {
      for (const std::string& name : entryNames(folder)) {
        if (name != "photo.jpg") {
          seen.push_back(name);
          const int look = ::open((folder / name).c_str(), O_RDONLY);
          lockResult = ::flock(look, LOCK_EX | LOCK_NB);
          lockError = errno;
          ::close(look);
        }
      }
    });
    ASSERT_EQ(rewrite(), RewriteStatus::Done);
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].starts_with(".photo.jpg.byteshift-")) << seen[0];
  EXPECT_EQ(lockResult, -1);
  EXPECT_EQ(lockError, EWOULDBLOCK);
  EXPECT_EQ(entryNames(folder), std::vector<std::string>{"photo.jpg"});
}

INSTANTIATE_TEST_SUITE_P(Temps, LockedTemp, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& row) {
                           return row.param ? "NamelessOnceLinked" : "Named";
                         });

// A failure while a stale temp is looked at or removed costs only that temp's
// removal, never the rewrite.
TEST_F(TempsInTheFolder, FailureWhileRemovingAStaleTempStillRewrites) {
  const std::string stale = ".photo.jpg.byteshift-ab3de6gh9j.tmp";
  // Each call with its occurrence in the rewrite: the target's own check
  // comes first.
  const std::vector<std::pair<std::string, int>> calls = {
      {"openat file", 1}, {"fstat file", 1}, {"flock", 1}, {"fstatat", 2}, {"unlinkat", 1}};
  for (const auto& [call, occurrence] : calls) {
    SCOPED_TRACE(call);
    putFile(kContents);
    putTemp(stale);
    {
      FaultInjector injector;
      injector.failCall(call, EIO, occurrence);
      ASSERT_EQ(rewrite(), RewriteStatus::Done);
      const std::vector<std::string>& log = injector.log();
      ASSERT_LT(std::find(log.begin(), log.end(), call) - log.begin(),
                std::find(log.begin(), log.end(), "openat tmpfile") - log.begin());
    }
    EXPECT_EQ(readFileBytes(path), shiftedByThree(kContents));
    EXPECT_EQ(entryNames(folder), (std::vector<std::string>{stale, "photo.jpg"}));
  }
}

// Calls whose failure cannot undo the rewrite: hints, the owner where the
// system refuses it, the look for stale temps and the random source (the
// clock stands in), and the lease, which a file of one name goes without
// where the kernel grants none. Whatever fails after the rename cannot undo
// it either. A wait for a chunk's writeback is no hint: it reports lost
// bytes; nor is the look at the lease: a break cannot be ruled out. A look
// for dead commands' journals that fails stops the command: one of this very
// file may be there.
const std::set<std::string> kToleratedFailures = {
    "fchown",    "list folder",  "fadvise sequential",  "fadvise dontneed", "sync_file_range start",
    "getrandom", "fcntl setsig", "fcntl setlease read",
};

struct TempKind {
  const char* name;
  bool nameless;
};

class EveryCall : public ChunkedRewriteTest, public ::testing::WithParamInterface<TempKind> {
 protected:
  void SetUp() override {
    ChunkedRewriteTest::SetUp();
    putOriginalBack();
  }

  // Another user's file when run as root, so that the owner is carried over.
  void putOriginalBack() {
    putFile(kOriginal, 0640);
    if (testing::runningAsRoot()) {
      ASSERT_EQ(::chown(path.c_str(), 4321, 8765), 0);
    }
  }

  void planTemp(FaultInjector& injector) const {
    if (!GetParam().nameless) {
      injector.failCall("openat tmpfile", EOPNOTSUPP);
    }
  }
};

TEST_P(EveryCall, FailingAnyOneLeavesTheOriginalOrTheNewContentsAndNoTemp) {
  std::vector<std::string> calls;
  {
    FaultInjector injector;
    planTemp(injector);
    ASSERT_EQ(rewrite(), RewriteStatus::Done);
    calls = injector.log();
  }
  ASSERT_GT(std::count(calls.begin(), calls.end(), "read"), 3);
  const auto rename = static_cast<std::size_t>(std::find(calls.begin(), calls.end(), "renameat") -
                                               calls.begin() + 1);
  ASSERT_LT(rename, calls.size());
  for (std::size_t n = 1; n <= calls.size(); ++n) {
    const std::string& call = calls[n - 1];
    SCOPED_TRACE("call " + std::to_string(n) + ": " + call);
    putOriginalBack();
    const auto before = folderState(folder);
    RewriteStatus status = RewriteStatus::Done;
    {
      FaultInjector injector;
      planTemp(injector);
      injector.failNthCall(static_cast<int>(n), EIO);
      status = rewrite();
    }
    if (kToleratedFailures.count(call) == 1 || n > rename) {
      EXPECT_EQ(status, RewriteStatus::Done);
      EXPECT_EQ(readFileBytes(path), shiftedByThree(kOriginal));
      EXPECT_EQ(permissionBits(path), 0640u);
      EXPECT_EQ(entryNames(folder), std::vector<std::string>{"photo.jpg"});
    } else {
      EXPECT_EQ(status, RewriteStatus::Failed);
      EXPECT_EQ(folderState(folder), before);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Temps, EveryCall,
                         ::testing::Values(TempKind{"Nameless", true}, TempKind{"Named", false}),
                         [](const ::testing::TestParamInfo<TempKind>& row) {
                           return row.param.name;
                         });

TEST_F(ChunkedRewriteTest, InterruptedCallsAreRetried) {
  putFile(kOriginal);
  FaultInjector injector;
  injector.failCall("read", EINTR, 2);
  injector.failCall("write", EINTR, 2);
  injector.shortWrites = true;
  ASSERT_EQ(rewrite(), RewriteStatus::Done);
  EXPECT_EQ(readFileBytes(path), shiftedByThree(kOriginal));
}

// From the temp's sync to the rename: the drop of its now clean pages, its
// name, then the checks (the lease first), the last of them a look at the
// target's name right before the rename, so that nothing slow lies between
// those looks and the replace.
struct LastStepsCase {
  const char* name;
  bool nameless;
  std::vector<std::string> steps;
};

class LastSteps : public ChunkedRewriteTest, public ::testing::WithParamInterface<LastStepsCase> {};

TEST_P(LastSteps, IdentityIsCheckedAfterTheTempIsDurableAndNamedAndJustBeforeTheRename) {
  putFile(kOriginal);
  std::vector<std::string> log;
  {
    FaultInjector injector;
    if (!GetParam().nameless) {
      injector.failCall("openat tmpfile", EOPNOTSUPP);
    }
    ASSERT_EQ(rewrite(), RewriteStatus::Done);
    log = injector.log();
  }
  const auto fsync = std::find(log.begin(), log.end(), "fsync file");
  ASSERT_EQ(std::count(fsync, log.end(), "fsync file"), 1);
  const auto folderSync = std::find(fsync, log.end(), "fsync folder");
  ASSERT_NE(folderSync, log.end());
  EXPECT_EQ(std::vector<std::string>(fsync, folderSync + 1), GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(
    Temps, LastSteps,
    ::testing::Values(
        LastStepsCase{"Nameless",
                      true,
                      {"fsync file", "fadvise dontneed", "getrandom", "linkat", "fcntl getlease",
                       "fstat file", "close file", "fstatat", "renameat", "fsync folder"}},
        LastStepsCase{"Named",
                      false,
                      {"fsync file", "fadvise dontneed", "fcntl getlease", "fstat file",
                       "close file", "fstatat", "renameat", "fsync folder"}}),
    [](const ::testing::TestParamInfo<LastStepsCase>& row) { return row.param.name; });

}  // namespace
}  // namespace byteshift
