// A file with three names, two in one folder and one in another, rewritten in
// place by a child that is SIGKILLed: held before each system call in turn,
// and at random moments. After each kill the next command, in turn through
// the same name, through the name in the other folder, or on another file in
// the folder, first undoes what the dead command left; then every name holds
// the old or the whole new contents, never a mix, the file is still the one
// inode with its three names, nothing else is beside it and the journals'
// folder is empty. Two of our commands on the file at once: exactly one takes
// effect, the other fails, whatever either is held at.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fast_scratch.h"
#include "files/posix/file_services_posix.h"
#include "files/posix/journal_file.h"
#include "kill_runs.h"
#include "rewrite_child_process.h"
#include "temp_folder.h"
#include "transform/byte_shift.h"

namespace byteshift {
namespace {

using testing::entryNames;
using testing::patternBytes;
using testing::readFileBytes;
using testing::seedOfThisRun;
using testing::shiftedByThree;
using testing::TempFolderTest;
using testing::writeFileBytes;

constexpr std::size_t kChunk = std::size_t{64} << 10;
// Three chunks and a bit, so that the in-place pass stops between chunks.
constexpr std::size_t kHeldSize = 3 * kChunk + 100;
// Two chunks of the real size and a bit, for the kills at random moments.
constexpr std::size_t kRandomSize = (std::size_t{17} << 20) / 2 + 4321;
constexpr int kRandomKills = 100;
constexpr int kCallsAtMost = 2000;

using Child = testing::RewriteChild;

// What the folders hold after a kill, before the next command.
struct AfterKill {
  bool mixed = false;        // the file is neither old nor new
  bool journalLeft = false;  // in this user's journals' folder
  bool movedOn = false;      // the file is new

  // What the file holds once the next command has dealt with the dead one:
  // a journal left is undone, back to the old contents, however far the
  // dead command got; without one the file stays as the kill left it.
  bool stillNew() const { return movedOn && !journalLeft; }
};

// Through which name the next command after a kill runs.
enum class NextCommand { SameName, OtherName, OtherFile };

const char* nameOf(NextCommand next) {
  switch (next) {
    case NextCommand::SameName:
      return "the same name";
    case NextCommand::OtherName:
      return "the name in the other folder";
    case NextCommand::OtherFile:
      break;
  }
  return "another file";
}

NextCommand nextCommandOfRun(int run) { return static_cast<NextCommand>(run % 3); }

void addToBytes(std::span<std::uint8_t> bytes, std::uint8_t amount) {
  shiftBytes(bytes, ShiftDirection::Encrypt, amount);
}

const ChunkTransform kAddThree = ChunkTransform::addition(3, &addToBytes);

// The journals of these commands: where ctest points XDG_STATE_HOME for
// this program, the child's as well.
std::vector<std::string> journalNames() {
  const std::filesystem::path journals = posix::userJournalFolder();
  return std::filesystem::exists(journals) ? entryNames(journals) : std::vector<std::string>{};
}

class LinkedKillTest : public TempFolderTest {
 protected:
  void SetUp() override {
    scratch_.emplace(8 * kRandomSize);
    TempFolderTest::SetUp();
    path = folder / "video.mp4";
    other = folder / "notes.txt";
    ASSERT_TRUE(journalNames().empty()) << "a journal of another test is left";
  }

  void TearDown() override {
    TempFolderTest::TearDown();
    scratch_.reset();
  }

  // Last saved a while ago, so that any write in place shows in its time.
  void makeFile(std::size_t size) {
    current = patternBytes(size);
    writeFileBytes(path, current, 0640);
    const struct timespec times[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    std::filesystem::create_hard_link(path, folder / "also.mp4");
    std::filesystem::create_directory(folder / "album");
    std::filesystem::create_hard_link(path, folder / "album" / "elsewhere.mp4");
    otherBytes = patternBytes(1000);
    writeFileBytes(other, otherBytes);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    inode_ = status.st_ino;
  }

  std::vector<std::filesystem::path> names() const {
    return {path, folder / "also.mp4", folder / "album" / "elsewhere.mp4"};
  }

  // What a kill left, before anything else runs.
  AfterKill lookAfterKill() const {
    AfterKill seen;
    const Bytes now = readFileBytes(path);
    seen.movedOn = now == shiftedByThree(current);
    seen.mixed = now != current && !seen.movedOn;
    seen.journalLeft = !journalNames().empty();
    return seen;
  }

  // The next command after what a kill (or a whole run) left: it first
  // deals with the dead command's journal, then does its own work.
  void runNextCommandAndCheck(NextCommand next, const AfterKill& seen) {
    runNextCommandAndCheck(next, seen.stillNew() ? shiftedByThree(current) : current);
  }

  // The same, where the file is to hold settled once the journal is dealt
  // with.
  void runNextCommandAndCheck(NextCommand next, const Bytes& settled) {
    SCOPED_TRACE(std::string("the next command through ") + nameOf(next));
    PosixFileServices files({}, kChunk);
    switch (next) {
      case NextCommand::SameName:
        ASSERT_EQ(files.rewriteInChunks(path, kAddThree, {}), RewriteStatus::Done);
        current = shiftedByThree(settled);
        break;
      case NextCommand::OtherName:
        ASSERT_EQ(files.rewriteInChunks(folder / "album" / "elsewhere.mp4", kAddThree, {}),
                  RewriteStatus::Done);
        current = shiftedByThree(settled);
        break;
      case NextCommand::OtherFile:
        ASSERT_EQ(files.rewriteInChunks(other, kAddThree, {}), RewriteStatus::Done);
        otherBytes = shiftedByThree(otherBytes);
        current = settled;
        break;
    }
    ASSERT_EQ(readFileBytes(other), otherBytes);
    expectWholeFile();
  }

  // Every name holds the current contents, the file is the one inode with
  // its three names, nothing but the files is in either folder, and no
  // journal is left.
  void expectWholeFile() {
    const Bytes now = readFileBytes(path);
    ASSERT_TRUE(now == current) << (now == shiftedByThree(current) ? "a finished rewrite undone"
                                                                   : "not what it should hold");
    for (const std::filesystem::path& name : names()) {
      ASSERT_EQ(readFileBytes(name), current) << name;
    }
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_ino, inode_);
    EXPECT_EQ(status.st_nlink, 3u);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    ASSERT_EQ(entryNames(folder),
              (std::vector<std::string>{"album", "also.mp4", "notes.txt", "video.mp4"}));
    ASSERT_EQ(entryNames(folder / "album"), std::vector<std::string>{"elsewhere.mp4"});
    ASSERT_TRUE(journalNames().empty()) << "a journal is left";
  }

  std::filesystem::path path;
  std::filesystem::path other;
  Bytes current;
  Bytes otherBytes;

 private:
  std::optional<testing::FastScratch> scratch_;
  ino_t inode_ = 0;
};

// The in-place path makes no temp, so which kind the child may make does not
// matter here.
using LinkedKill = LinkedKillTest;

// Every moment between two system calls of the rewrite: the sweep, the look
// for dead commands' journals, the journal's making, and each step of the
// pass in place.
TEST_F(LinkedKill, BeforeEachSystemCallInTurn) {
  makeFile(kHeldSize);
  int kills = 0;
  int mixed = 0;
  int journals = 0;
  int movedOn = 0;
  bool finished = false;
  for (int call = 1; call <= kCallsAtMost && !finished; ++call) {
    SCOPED_TRACE("held before call " + std::to_string(call));
    Child child(path, false, kChunk, {std::to_string(call)});
    ASSERT_TRUE(child.started());
    AfterKill seen;
    if (!child.held()) {
      ASSERT_EQ(child.end(), 0);
      finished = true;
      seen = lookAfterKill();
      ASSERT_TRUE(seen.movedOn && !seen.journalLeft) << "a whole run left no whole result";
    } else {
      child.kill();
      ++kills;
      seen = lookAfterKill();
      mixed += seen.mixed ? 1 : 0;
      journals += seen.journalLeft ? 1 : 0;
      movedOn += seen.movedOn ? 1 : 0;
      if (seen.mixed) {
        ASSERT_TRUE(seen.journalLeft) << "a mixed file with no journal to undo it";
      }
    }
    runNextCommandAndCheck(nextCommandOfRun(call), seen);
  }
  ASSERT_TRUE(finished);
  std::printf(
      "%d kills, one before each call: %d left a journal, %d of them a mixed file, "
      "%d left the new contents\n",
      kills, journals, mixed, movedOn);
  // Between the chunks written in place, and once all are, before the sync.
  EXPECT_GE(mixed, 2);
  EXPECT_GT(journals, mixed);
}

// Kills in the middle of a call too, a write in place cut short among them.
// The moments are spread over the quickest whole run, so that the machine's
// speed changes how many land in each part, never what each must leave.
TEST_F(LinkedKill, AtRandomMoments) {
  const std::uint64_t seed = seedOfThisRun();
  std::printf("linked kill seed %llu (set BYTESHIFT_KILL_SEED to replay)\n",
              static_cast<unsigned long long>(seed));
  std::mt19937_64 random(seed);
  makeFile(kRandomSize);
  std::chrono::microseconds quickest = std::chrono::hours(1);
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    Child child(path, false, files::kChunkSize, {});
    ASSERT_EQ(child.end(), 0);
    quickest = std::min(quickest, std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - start));
    current = shiftedByThree(current);
  }
  std::uniform_int_distribution<std::int64_t> delays(0, quickest.count());
  int kills = 0;
  int mixed = 0;
  int journals = 0;
  for (int run = 0; run < 10 * kRandomKills && kills < kRandomKills; ++run) {
    SCOPED_TRACE("run " + std::to_string(run) + ", seed " + std::to_string(seed));
    Child child(path, false, files::kChunkSize, {});
    child.killAt(std::chrono::microseconds(delays(random)));
    const AfterKill seen = lookAfterKill();
    if (child.end() == -1) {
      ++kills;
      mixed += seen.mixed ? 1 : 0;
      journals += seen.journalLeft ? 1 : 0;
      if (seen.mixed) {
        ASSERT_TRUE(seen.journalLeft) << "a mixed file with no journal to undo it";
      }
    } else {
      ASSERT_EQ(child.end(), 0);
    }
    runNextCommandAndCheck(nextCommandOfRun(run), seen);
  }
  EXPECT_EQ(kills, kRandomKills);
  std::printf("%d kills at random: %d left a journal, %d of them a mixed file\n", kills, journals,
              mixed);
}

// Two commands on the file at once, the first held where the row says while
// the second runs whole or to its own hold. Then the first goes on, to its
// end or to a second hold where it is killed. Either way the next command
// leaves the file whole, and at most one of the two took effect: the one the
// row names. Our commands keep each other out by flock (shared on the
// source, exclusive in place); between the close of its source and its open
// in place a command holds neither, and then its check that the file is as
// it read it turns it away. Once the first has begun its journal, the
// second finds it, held, of its own file, and stops before it opens the
// file at all.
enum class Winner { First, Second, Neither };

struct TwoCommands {
  const char* name;
  std::vector<std::string> firstHolds;   // a second one is where it is killed
  std::vector<std::string> secondHolds;  // where the second is killed, if it gets there
  Winner winner;
};

void PrintTo(const TwoCommands& row, std::ostream* out) { *out << row.name; }

class TwoCommandsAtOnce : public LinkedKillTest,
                          public ::testing::WithParamInterface<TwoCommands> {};

TEST_P(TwoCommandsAtOnce, OneTakesEffectAndTheFileStaysWhole) {
  makeFile(kHeldSize);
  const TwoCommands& row = GetParam();
  Child first(path, false, kChunk, row.firstHolds);
  ASSERT_TRUE(first.held());
  const Bytes before = current;
  Child second(path, true, kChunk, row.secondHolds);
  const bool secondHeld = !row.secondHolds.empty() && second.held();
  if (secondHeld) {
    second.kill();
  }
  const int secondEnd = second.end();
  first.goOn();
  const bool firstKilled = row.firstHolds.size() > 1 && first.held();
  if (firstKilled) {
    first.kill();
  }
  const int firstEnd = first.end();
  std::printf("first %s, second %s\n", firstKilled ? "killed" : (firstEnd == 0 ? "done" : "failed"),
              secondHeld ? "killed" : (secondEnd == 0 ? "done" : "failed"));
  const int done = (firstEnd == 0 ? 1 : 0) + (secondEnd == 0 ? 1 : 0);
  EXPECT_LE(done, 1) << "both took effect";
  const Winner winner =
      firstEnd == 0 ? Winner::First : (secondEnd == 0 ? Winner::Second : Winner::Neither);
  EXPECT_EQ(winner, row.winner);
  // A journal a killed command left before its first step is only removed:
  // what the other command made of the file stays.
  runNextCommandAndCheck(NextCommand::OtherFile,
                         row.winner == Winner::Neither ? before : shiftedByThree(before));
  if (!firstKilled && !secondHeld) {
    EXPECT_TRUE(firstEnd == 1 || secondEnd == 1) << "the other did not fail";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Holds, TwoCommandsAtOnce,
    ::testing::Values(
        TwoCommands{"FirstHoldingItsSource", {"fadvise:1"}, {}, Winner::First},
        TwoCommands{"FirstBetweenItsSourceAndItsOpenInPlace", {"openat:4"}, {}, Winner::Second},
        TwoCommands{"FirstOnceItsJournalIsBegun", {"journal-begun"}, {}, Winner::First},
        TwoCommands{"FirstWritingInPlace", {"pwrite:7"}, {}, Winner::First},
        TwoCommands{"FirstSyncingInPlace", {"fsync:4"}, {}, Winner::First},
        TwoCommands{"FirstRemovingItsJournal", {"unlinkat:1"}, {}, Winner::First},
        TwoCommands{"FirstHoldingItsSourceThenKilledOnceItsJournalIsBegun",
                    {"fadvise:1", "journal-begun"},
                    {},
                    Winner::Neither},
        TwoCommands{"FirstBetweenItsSourceAndItsOpenInPlaceSecondKilledWritingInPlace",
                    {"openat:4"},
                    {"pwrite:7"},
                    Winner::Neither},
        TwoCommands{"FirstBetweenItsSourceAndItsOpenInPlaceSecondKilledOnceItsJournalIsBegun",
                    {"openat:4"},
                    {"journal-begun"},
                    Winner::First}),
    [](const ::testing::TestParamInfo<TwoCommands>& row) { return row.param.name; });

}  // namespace
}  // namespace byteshift
