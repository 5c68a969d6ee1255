// The rewrite in place through the real Linux layer: a file with three names
// in two folders, one with a name of 255 bytes, one whose disk has no room
// for a copy. Every name sees the result; a cancel, or a failure at any
// system call of the path, leaves every name old, or the next command puts
// it back. The journals stay in a private folder of this user's, and what
// only looks like ours, there or beside the file, is never used.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fault_injector.h"
#include "in_place_fixture.h"
#include "rewrite_fixture.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using testing::entryNames;
using testing::FaultInjector;
using testing::folderState;
using testing::InPlaceTest;
using testing::readFileBytes;
using testing::runningAsRoot;
using testing::shiftedByThree;
using testing::writeFileBytes;

constexpr uid_t kNobody = 65534;

mode_t modeOf(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

uid_t ownerOf(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_uid : kNobody;
}

using InPlaceRewrite = InPlaceTest;

TEST_F(InPlaceRewrite, EveryNameSeesTheResultAndTheJournalsFolderIsMadePrivate) {
  ASSERT_EQ(rewrite(path), RewriteStatus::Done);
  expectEveryNameHolds(shiftedByThree(original));
  EXPECT_TRUE(S_ISDIR(modeOf(journals)));
  EXPECT_EQ(modeOf(journals) & 07777, 0700u);
  EXPECT_EQ(ownerOf(journals), ::geteuid());
  EXPECT_TRUE(journalNames().empty());
}

// On the real system: the journal is a private regular file of this user's
// before the first write in place, each write in place follows a step synced
// into it, and each is synced before the next step is journaled. Each write
// is handed to the disk at once, and the next chunk read before its sync.
TEST_F(InPlaceRewrite, EachWriteInPlaceFollowsAStepSyncedIntoAPrivateJournal) {
  bool looked = false;
  std::vector<std::string> log;
  {
    FaultInjector injector;
    watchJournals(injector);
    injector.runBefore("pwrite", [&] {
      const std::vector<std::string> found = journalNames();
      ASSERT_EQ(found.size(), 1u);
      struct stat status {};
      ASSERT_EQ(::lstat((journals / found.front()).c_str(), &status), 0);
      EXPECT_TRUE(S_ISREG(status.st_mode));
      EXPECT_EQ(status.st_mode & 07777, 0600u);
      EXPECT_EQ(status.st_nlink, 1u);
      EXPECT_EQ(status.st_uid, ::geteuid());
      looked = true;
    });
    ASSERT_EQ(rewrite(path), RewriteStatus::Done);
    log = injector.log();
  }
  EXPECT_TRUE(looked);
  bool stepSynced = false;
  bool writeSynced = true;
  int writes = 0;
  int startedEarly = 0;
  int readWhileWrittenBack = 0;
  for (const std::string& call : log) {
    if (call == "pwrite journal") {
      EXPECT_TRUE(writeSynced) << "a step journaled before the last write in place was synced";
      stepSynced = false;
    } else if (call == "fsync journal") {
      stepSynced = true;
    } else if (call == "pwrite") {
      EXPECT_TRUE(stepSynced) << "a write in place before its step was synced";
      writeSynced = false;
      ++writes;
    } else if (call == "fsync file") {
      writeSynced = true;
    } else if (call == "sync_file_range start" && !writeSynced) {
      ++startedEarly;
    } else if (call == "pread" && !writeSynced) {
      ++readWhileWrittenBack;
    }
  }
  EXPECT_EQ(writes, 4);
  EXPECT_TRUE(writeSynced);
  EXPECT_EQ(startedEarly, writes);
  EXPECT_EQ(readWhileWrittenBack, writes - 1) << "the last chunk has no next one to read";
}

TEST_F(InPlaceRewrite, ACancelAtEveryReportLeavesEveryNameOldAndNoJournal) {
  for (int at = 1; at <= 4; ++at) {
    SCOPED_TRACE("cancelled at report " + std::to_string(at));
    int reports = 0;
    EXPECT_EQ(rewrite(path,
                      [&](std::uint64_t, std::uint64_t total) {
                        EXPECT_EQ(total, original.size());
                        return ++reports < at;
                      }),
              RewriteStatus::Cancelled);
    EXPECT_EQ(reports, at);
    expectEveryNameHolds(original);
    EXPECT_TRUE(journalNames().empty());
  }
}

// The system calls of the path, each failed in turn: the journal's folder,
// its name, header and steps, the file's open, reads, writes and syncs, and
// the journal's removal; and a failed write in place whose undo fails too.
struct InPlaceFailure {
  const char* name;
  std::vector<std::pair<const char*, int>> calls;  // each call and its occurrence
  int error;
  // The command could not put the file back itself: the next one does.
  bool leavesAJournal;
};

void PrintTo(const InPlaceFailure& row, std::ostream* out) { *out << row.name; }

class InPlaceFailures : public InPlaceTest, public ::testing::WithParamInterface<InPlaceFailure> {};

TEST_P(InPlaceFailures, LeaveEveryNameOldOrTheNextCommandPutsItBack) {
  {
    FaultInjector injector;
    watchJournals(injector);
    for (const auto& [call, occurrence] : GetParam().calls) {
      injector.failCall(call, GetParam().error, occurrence);
    }
    EXPECT_EQ(rewrite(path), RewriteStatus::Failed);
    for (const auto& [call, occurrence] : GetParam().calls) {
      ASSERT_GE(injector.count(call), static_cast<std::size_t>(occurrence))
          << call << " " << occurrence << " never came";
    }
  }
  EXPECT_EQ(journalNames().size(), GetParam().leavesAJournal ? 1u : 0u);
  if (!GetParam().leavesAJournal) {
    expectEveryNameHolds(original);
  }
  ASSERT_EQ(rewrite(other), RewriteStatus::Done);
  expectEveryNameHolds(original);
  EXPECT_TRUE(journalNames().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, InPlaceFailures,
    ::testing::Values(
        InPlaceFailure{"MakingTheJournalsFolder", {{"mkdirat", 1}}, EACCES, false},
        InPlaceFailure{"OpeningTheJournalsFolder", {{"openat journal folder", 2}}, EIO, false},
        InPlaceFailure{"CreatingTheJournal", {{"openat journal", 1}}, ENOSPC, false},
        InPlaceFailure{"LockingTheJournal", {{"flock journal", 1}}, ENOLCK, false},
        InPlaceFailure{"MakingTheJournalsNameDurable", {{"fsync journal folder", 1}}, EIO, false},
        InPlaceFailure{"WritingTheHeader", {{"pwrite journal", 1}}, ENOSPC, false},
        InPlaceFailure{"SyncingTheHeader", {{"fsync journal", 1}}, EIO, false},
        InPlaceFailure{"WritingTheFirstStep", {{"pwrite journal", 2}}, ENOSPC, false},
        InPlaceFailure{"WritingTheFirstStepsChecks", {{"pwrite journal", 3}}, ENOSPC, false},
        InPlaceFailure{"SyncingTheFirstStep", {{"fsync journal", 2}}, EIO, false},
        InPlaceFailure{"SyncingTheSecondStep", {{"fsync journal", 3}}, EIO, false},
        InPlaceFailure{"OpeningInPlace", {{"openat file", 2}}, EIO, false},
        InPlaceFailure{"LockingInPlace", {{"flock", 2}}, ENOLCK, false},
        InPlaceFailure{"TheFirstReadInPlace", {{"pread", 1}}, EIO, false},
        InPlaceFailure{"TheFirstWriteInPlace", {{"pwrite", 1}}, EIO, false},
        InPlaceFailure{"TheThirdWriteInPlace", {{"pwrite", 3}}, ENOSPC, false},
        InPlaceFailure{"TheFirstSyncInPlace", {{"fsync file", 1}}, EIO, false},
        InPlaceFailure{"TheLastSyncInPlace", {{"fsync file", 4}}, EIO, false},
        InPlaceFailure{"AWriteInPlaceAndItsUndo", {{"pwrite", 2}, {"pwrite", 3}}, EIO, true},
        InPlaceFailure{
            "AWriteInPlaceAndTheUndosFirstStep", {{"pwrite", 3}, {"fsync journal", 5}}, EIO, true},
        InPlaceFailure{"RemovingTheJournal", {{"unlinkat journal", 1}}, EIO, true}),
    [](const ::testing::TestParamInfo<InPlaceFailure>& row) { return row.param.name; });

// Calls whose failure does not stop the rewrite: the journal's removal is
// done once its name is gone, as a rename is once it is made; the pages
// given back are a hint; an interrupted call is made again.
struct InPlaceSurvival {
  const char* name;
  const char* call;
  int occurrence;
  int error;
};

void PrintTo(const InPlaceSurvival& row, std::ostream* out) { *out << row.name; }

class InPlaceSurvivals : public InPlaceTest,
                         public ::testing::WithParamInterface<InPlaceSurvival> {};

TEST_P(InPlaceSurvivals, StillRewriteEveryName) {
  {
    FaultInjector injector;
    watchJournals(injector);
    injector.failCall(GetParam().call, GetParam().error, GetParam().occurrence);
    EXPECT_EQ(rewrite(path), RewriteStatus::Done);
    ASSERT_GE(injector.count(GetParam().call), static_cast<std::size_t>(GetParam().occurrence));
  }
  expectEveryNameHolds(shiftedByThree(original));
  EXPECT_TRUE(journalNames().empty());
  ASSERT_EQ(rewrite(other), RewriteStatus::Done);
  expectEveryNameHolds(shiftedByThree(original));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, InPlaceSurvivals,
    ::testing::Values(InPlaceSurvival{"TheJournalsRemovalNotMadeDurable", "fsync journal folder", 2,
                                      EIO},
                      InPlaceSurvival{"NoPagesGivenBack", "fadvise dontneed", 1, EINVAL},
                      InPlaceSurvival{"NoReadAhead", "fadvise willneed", 1, EINVAL},
                      InPlaceSurvival{"NoRandomSource", "getrandom", 1, ENOSYS},
                      InPlaceSurvival{"AnInterruptedWriteInPlace", "pwrite", 2, EINTR},
                      InPlaceSurvival{"AnInterruptedJournalWrite", "pwrite journal", 2, EINTR},
                      InPlaceSurvival{"AnInterruptedJournalSync", "fsync journal", 2, EINTR}),
    [](const ::testing::TestParamInfo<InPlaceSurvival>& row) { return row.param.name; });

// The longest name Linux allows, in ASCII and in Chinese, with a second
// name: rewritten in place, and after a kill put back through its path by a
// command on another file.
TEST_F(InPlaceRewrite, ANameOf255BytesWithTwoLinksIsRewrittenAndPutBackAfterAKill) {
  std::string chinese;
  for (int i = 0; i < 85; ++i) {
    chinese += "\xE7\x85\xA7";  // 照
  }
  for (const std::string& longName : {std::string(251, 'a') + ".jpg", chinese}) {
    ASSERT_EQ(longName.size(), 255u);
    const std::filesystem::path name = folder / longName;
    const std::filesystem::path shortName = folder / "short.jpg";
    writeFileBytes(name, original);
    std::filesystem::create_hard_link(name, shortName);
    ASSERT_EQ(rewrite(name), RewriteStatus::Done);
    EXPECT_EQ(readFileBytes(name), shiftedByThree(original));
    EXPECT_EQ(readFileBytes(shortName), shiftedByThree(original));
    EXPECT_EQ(std::filesystem::hard_link_count(name), 2u);

    killRewriteBefore(name, "pwrite", 2);
    ASSERT_EQ(journalNames().size(), 1u);
    ASSERT_EQ(rewrite(other), RewriteStatus::Done);
    EXPECT_EQ(readFileBytes(name), shiftedByThree(original));
    EXPECT_EQ(readFileBytes(shortName), shiftedByThree(original));
    EXPECT_TRUE(journalNames().empty());
    std::filesystem::remove(name);
    std::filesystem::remove(shortName);
  }
}

// A file with one name keeps the rename path while its disk has room for a
// copy; with less, it is rewritten where it is. The room is told in the
// disk's blocks, so a block more is room enough.
struct RoomCase {
  const char* name;
  std::int64_t roomBeyondTheFile;
  bool inPlace;
};

void PrintTo(const RoomCase& row, std::ostream* out) { *out << row.name; }

class RoomForACopy : public InPlaceTest, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(RoomForACopy, DecidesWhetherAFileWithOneNameIsRewrittenWhereItIs) {
  const std::filesystem::path single = folder / "single.jpg";
  writeFileBytes(single, original, 0600);
  const ino_t before = inodeOf(single);
  const auto others = folderState(folder / "album");
  {
    FaultInjector injector;
    watchJournals(injector);
    injector.freeSpace = static_cast<std::uint64_t>(std::max<std::int64_t>(
        0, static_cast<std::int64_t>(original.size()) + GetParam().roomBeyondTheFile));
    ASSERT_EQ(rewrite(single), RewriteStatus::Done);
    EXPECT_EQ(injector.count("renameat"), GetParam().inPlace ? 0u : 1u);
    EXPECT_EQ(injector.count("pwrite") > 0, GetParam().inPlace);
    EXPECT_EQ(injector.count("openat journal") > 0, GetParam().inPlace);
  }
  EXPECT_EQ(readFileBytes(single), shiftedByThree(original));
  EXPECT_EQ(inodeOf(single) == before, GetParam().inPlace);
  EXPECT_EQ(modeOf(single) & 07777, 0600u);
  EXPECT_EQ(std::filesystem::hard_link_count(single), 1u);
  EXPECT_EQ(entryNames(folder), (std::vector<std::string>{"album", "also.jpg", "notes.txt",
                                                          "photo.jpg", "single.jpg"}));
  EXPECT_EQ(folderState(folder / "album"), others);
  EXPECT_TRUE(journalNames().empty());
}

INSTANTIATE_TEST_SUITE_P(Disks, RoomForACopy,
                         ::testing::Values(RoomCase{"RoomForACopy", 4096, false},
                                           RoomCase{"LessThanTheFile", -1, true},
                                           RoomCase{"NoRoomAtAll", -(std::int64_t{1} << 40), true}),
                         [](const ::testing::TestParamInfo<RoomCase>& row) {
                           return row.param.name;
                         });

// A journals' folder that another may write into, or that is not ours, may
// hold what someone else put there: its journals are neither used nor
// removed, and no journal is made there. Once it is ours alone again, the
// next command puts the file back.
struct FolderCase {
  const char* name;
  mode_t mode;
  bool anotherOwner;
};

void PrintTo(const FolderCase& row, std::ostream* out) { *out << row.name; }

class UntrustedJournalsFolder : public InPlaceTest,
                                public ::testing::WithParamInterface<FolderCase> {};

TEST_P(UntrustedJournalsFolder, IsNeverUsedAndNoJournalIsMadeThere) {
  if (GetParam().anotherOwner && !runningAsRoot()) {
    GTEST_SKIP() << "only root can give the folder to another user";
  }
  killHalfWay();
  const Bytes mixed = readFileBytes(path);
  const auto journalsBefore = folderState(journals);
  ASSERT_EQ(::chmod(journals.c_str(), GetParam().mode), 0);
  if (GetParam().anotherOwner) {
    ASSERT_EQ(::chown(journals.c_str(), kNobody, kNobody), 0);
  }
  EXPECT_EQ(rewrite(other), RewriteStatus::Done) << "a command on another file goes on";
  EXPECT_EQ(rewrite(path), RewriteStatus::Failed) << "no journal may be made there";
  EXPECT_EQ(rewrite(folder / "album" / "elsewhere.jpg"), RewriteStatus::Failed);
  for (const std::filesystem::path& name : names()) {
    EXPECT_EQ(readFileBytes(name), mixed) << name;
  }
  EXPECT_EQ(folderState(journals), journalsBefore);

  ASSERT_EQ(::chown(journals.c_str(), ::geteuid(), ::getegid()), 0);
  ASSERT_EQ(::chmod(journals.c_str(), 0700), 0);
  ASSERT_EQ(rewrite(other), RewriteStatus::Done);
  expectEveryNameHolds(original);
  EXPECT_TRUE(journalNames().empty());
}

INSTANTIATE_TEST_SUITE_P(Folders, UntrustedJournalsFolder,
                         ::testing::Values(FolderCase{"WritableByItsGroup", 0770, false},
                                           FolderCase{"WritableByAll", 0777, false},
                                           FolderCase{"StickyAndWritableByAll", 01777, false},
                                           FolderCase{"OwnedByAnotherUser", 0700, true}),
                         [](const ::testing::TestParamInfo<FolderCase>& row) {
                           return row.param.name;
                         });

// A journal in our folder that this user's command did not leave as it
// left it: another's, with a second name, only a symlink to one, or held by
// a living process. It is neither used nor removed and writes nothing into
// the file; put back as it was, it is used.
struct JournalCase {
  const char* name;
  bool needsRoot;
  // Changes the journal at path, and returns what puts it back.
  std::function<std::function<void()>(const std::filesystem::path& journal,
                                      const std::filesystem::path& elsewhere)>
      change;
};

void PrintTo(const JournalCase& row, std::ostream* out) { *out << row.name; }

std::function<void()> giveToAnotherUser(const std::filesystem::path& journal,
                                        const std::filesystem::path&) {
  EXPECT_EQ(::chown(journal.c_str(), kNobody, kNobody), 0);
  return [journal] { EXPECT_EQ(::chown(journal.c_str(), ::geteuid(), ::getegid()), 0); };
}

std::function<void()> giveASecondName(const std::filesystem::path& journal,
                                      const std::filesystem::path& elsewhere) {
  std::filesystem::create_hard_link(journal, elsewhere / "second-name");
  return [elsewhere] { std::filesystem::remove(elsewhere / "second-name"); };
}

std::function<void()> putASymlinkInItsPlace(const std::filesystem::path& journal,
                                            const std::filesystem::path& elsewhere) {
  std::filesystem::rename(journal, elsewhere / "moved");
  std::filesystem::create_symlink(elsewhere / "moved", journal);
  return [journal, elsewhere] {
    std::filesystem::remove(journal);
    std::filesystem::rename(elsewhere / "moved", journal);
  };
}

// Another process holds its lock, as a living command does.
std::function<void()> holdItsLock(const std::filesystem::path& journal,
                                  const std::filesystem::path&) {
  const int held = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(held, 0);
  EXPECT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  return [held] { ::close(held); };
}

class UntrustedJournal : public InPlaceTest, public ::testing::WithParamInterface<JournalCase> {};

TEST_P(UntrustedJournal, IsNeverUsedNorRemovedAndWritesNothingIntoTheFile) {
  if (GetParam().needsRoot && !runningAsRoot()) {
    GTEST_SKIP() << "only root can give a journal to another user";
  }
  killHalfWay();
  const Bytes mixed = readFileBytes(path);
  const std::filesystem::path journal = journals / journalNames().front();
  const std::function<void()> putBack = GetParam().change(journal, stateRoot);
  const auto journalsBefore = folderState(journals);
  EXPECT_EQ(rewrite(other), RewriteStatus::Done) << "a command on another file goes on";
  for (const std::filesystem::path& name : names()) {
    EXPECT_EQ(readFileBytes(name), mixed) << name;
  }
  EXPECT_EQ(folderState(journals), journalsBefore);

  putBack();
  ASSERT_EQ(rewrite(other), RewriteStatus::Done);
  expectEveryNameHolds(original);
  EXPECT_TRUE(journalNames().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Journals, UntrustedJournal,
    ::testing::Values(JournalCase{"OwnedByAnotherUser", true, &giveToAnotherUser},
                      JournalCase{"WithASecondName", false, &giveASecondName},
                      JournalCase{"ASymlinkToOne", false, &putASymlinkInItsPlace},
                      JournalCase{"HeldByALivingProcess", false, &holdItsLock}),
    [](const ::testing::TestParamInfo<JournalCase>& row) { return row.param.name; });

// Another user's forged backup of the earlier design beside the file, in a
// folder that both may write (the sticky bit keeps it there): named for the
// file's inode and of its size, it once was copied over the file by the next
// command in the folder. Now it is neither read nor removed.
struct ForgedCase {
  const char* name;
  bool threeNames;
  bool commandOnTheFile;
};

void PrintTo(const ForgedCase& row, std::ostream* out) { *out << row.name; }

class ForgedBackup : public InPlaceTest, public ::testing::WithParamInterface<ForgedCase> {};

TEST_P(ForgedBackup, InAFolderAllMayWriteIsNeverUsedNorRemoved) {
  if (!runningAsRoot()) {
    GTEST_SKIP() << "only root can make a file of another user's for the test";
  }
  ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
  const std::filesystem::path target = GetParam().threeNames ? path : folder / "single.jpg";
  if (!GetParam().threeNames) {
    writeFileBytes(target, original, 0640);
  }
  char index[32];
  std::snprintf(index, sizeof index, "%llx", static_cast<unsigned long long>(inodeOf(target)));
  const std::string forgedName =
      "." + target.filename().string() + ".byteshift-abcdefghij-" + index + ".orig";
  writeFileBytes(folder / forgedName, Bytes(original.size(), 0x48), 0644);
  ASSERT_EQ(::lchown((folder / forgedName).c_str(), kNobody, kNobody), 0);
  const auto forgedBefore = folderState(folder).at(forgedName);

  ASSERT_EQ(rewrite(GetParam().commandOnTheFile ? target : other), RewriteStatus::Done);
  const Bytes expected = GetParam().commandOnTheFile ? shiftedByThree(original) : original;
  EXPECT_EQ(readFileBytes(target), expected);
  if (GetParam().threeNames) {
    for (const std::filesystem::path& name : names()) {
      EXPECT_EQ(readFileBytes(name), expected) << name;
    }
  }
  const auto after = folderState(folder);
  ASSERT_EQ(after.count(forgedName), 1u) << "the forged backup was removed";
  EXPECT_EQ(after.at(forgedName), forgedBefore);
  EXPECT_TRUE(journalNames().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ForgedBackup,
    ::testing::Values(ForgedCase{"OneNameCommandOnAnotherFile", false, false},
                      ForgedCase{"OneNameCommandOnTheFile", false, true},
                      ForgedCase{"ThreeNamesCommandOnAnotherFile", true, false},
                      ForgedCase{"ThreeNamesCommandOnTheFile", true, true}),
    [](const ::testing::TestParamInfo<ForgedCase>& row) { return row.param.name; });

}  // namespace
}  // namespace byteshift
