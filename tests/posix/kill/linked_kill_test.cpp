// A file with three names, two in one folder and one in another, rewritten in
// place by a child that is SIGKILLed: held before each system call in turn,
// and at random moments. After each kill the next command in the folder, on
// another file, puts back what a dead command left; then every name holds the
// old or the whole new contents, never a mix, the file keeps its three names
// and nothing else is beside it. Two of our commands on the file at once:
// exactly one takes effect, the other fails, whatever either is held at.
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

#include <fcntl.h>

#include "fast_scratch.h"
#include "files/posix/file_services_posix.h"
#include "temp_folder.h"
#include "transform/byte_shift.h"

namespace byteshift {
namespace {

using testing::entryNames;
using testing::patternBytes;
using testing::readFileBytes;
using testing::TempFolderTest;
using testing::writeFileBytes;

constexpr std::size_t kChunk = std::size_t{64} << 10;
// Three chunks and a bit, so that the in-place pass stops between chunks.
constexpr std::size_t kHeldSize = 3 * kChunk + 100;
// Two chunks of the real size and a bit, for the kills at random moments.
constexpr std::size_t kRandomSize = (std::size_t{17} << 20) / 2 + 4321;
constexpr int kRandomKills = 100;
constexpr int kCallsAtMost = 2000;

Bytes shiftedByThree(Bytes bytes) {
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(byte + 3);
  }
  return bytes;
}

void shiftByThree(std::span<std::uint8_t> chunk) { shiftBytes(chunk, ShiftDirection::Encrypt, 3); }

// The real command in a child of its own, told where to stop.
class Child {
 public:
  Child(const std::filesystem::path& file, bool named, std::size_t chunk,
        const std::vector<std::string>& holds) {
    int report[2] = {-1, -1};
    int go[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0) {
      return;
    }
    std::vector<std::string> words{BYTESHIFT_REWRITE_CHILD, file.string(), "--chunk",
                                   std::to_string(chunk)};
    if (named) {
      words.emplace_back("--named");
    }
    for (const std::string& hold : holds) {
      words.emplace_back("--hold");
      words.push_back(hold);
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(report[1], 3);
      ::dup2(go[0], 4);
      std::vector<char*> argv;
      for (std::string& word : words) {
        argv.push_back(word.data());
      }
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(report[1]);
    ::close(go[0]);
    report_ = report[0];
    go_ = go[1];
  }
  ~Child() {
    if (pid_ > 0 && !ended_) {
      kill();
    }
    ::close(report_);
    ::close(go_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  // True once it waits where it was told; false once it ended before that.
  bool held() {
    char line[5] = {};
    std::size_t got = 0;
    while (got < sizeof line) {
      const ssize_t part = ::read(report_, line + got, sizeof line - got);
      if (part <= 0) {
        return false;
      }
      got += static_cast<std::size_t>(part);
    }
    return true;
  }
  void goOn() const { static_cast<void>(::write(go_, "g", 1)); }
  void kill() {
    ::kill(pid_, SIGKILL);
    static_cast<void>(end());
  }
  // Its exit status, or -1 when a signal ended it.
  int end() {
    if (!ended_) {
      ended_ = true;
      int status = 0;
      ::waitpid(pid_, &status, 0);
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return status_;
  }
  void killAt(std::chrono::microseconds delay) {
    std::this_thread::sleep_for(delay);
    kill();
  }

 private:
  pid_t pid_ = -1;
  int report_ = -1;
  int go_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

// What the folders hold after a kill, before the next command.
struct AfterKill {
  bool mixed = false;       // the file is neither old nor new
  bool backupLeft = false;  // a .orig beside it
  bool movedOn = false;     // the file is new
};

class LinkedKillTest : public TempFolderTest {
 protected:
  void SetUp() override {
    scratch_.emplace(8 * kRandomSize);
    TempFolderTest::SetUp();
    path = folder / "video.mp4";
    other = folder / "notes.txt";
  }

  void TearDown() override {
    TempFolderTest::TearDown();
    scratch_.reset();
  }

  void makeFile(std::size_t size) {
    current = patternBytes(size);
    writeFileBytes(path, current, 0640);
    std::filesystem::create_hard_link(path, folder / "also.mp4");
    std::filesystem::create_directory(folder / "album");
    std::filesystem::create_hard_link(path, folder / "album" / "elsewhere.mp4");
    otherBytes = patternBytes(1000);
    writeFileBytes(other, otherBytes);
  }

  std::vector<std::filesystem::path> names() const {
    return {path, folder / "also.mp4", folder / "album" / "elsewhere.mp4"};
  }

  // What a kill left, before anything else runs in the folder.
  AfterKill lookAfterKill() const {
    AfterKill seen;
    const Bytes now = readFileBytes(path);
    seen.movedOn = now == shiftedByThree(current);
    seen.mixed = now != current && !seen.movedOn;
    for (const std::string& name : entryNames(folder)) {
      seen.backupLeft = seen.backupLeft || name.ends_with(".orig");
    }
    return seen;
  }

  // The next command in the folder, on the other file: it puts back what
  // the dead one left and leaves nothing beside the files.
  void runNextCommandAndCheck() {
    PosixFileServices files({}, kChunk);
    ASSERT_EQ(files.rewriteInChunks(other, &shiftByThree, {}), RewriteStatus::Done);
    otherBytes = shiftedByThree(otherBytes);
    ASSERT_EQ(readFileBytes(other), otherBytes);
    expectWholeFile();
  }

  // Every name holds the old or the new contents, all of them the same, and
  // nothing but the files is in either folder.
  void expectWholeFile() {
    const Bytes now = readFileBytes(path);
    const bool movedOn = now == shiftedByThree(current);
    ASSERT_TRUE(now == current || movedOn) << "the file is a mix of old and new";
    if (movedOn) {
      current = now;
    }
    for (const std::filesystem::path& name : names()) {
      ASSERT_EQ(readFileBytes(name), current) << name;
    }
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_nlink, 3u);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    ASSERT_EQ(entryNames(folder),
              (std::vector<std::string>{"album", "also.mp4", "notes.txt", "video.mp4"}));
    ASSERT_EQ(entryNames(folder / "album"), std::vector<std::string>{"elsewhere.mp4"});
  }

  std::filesystem::path path;
  std::filesystem::path other;
  Bytes current;
  Bytes otherBytes;

 private:
  std::optional<testing::FastScratch> scratch_;
};

class LinkedKill : public LinkedKillTest, public ::testing::WithParamInterface<bool> {};

// Every moment between two system calls of both passes, the backup's copy
// and the rewrite in place, and of the sweep before them.
TEST_P(LinkedKill, BeforeEachSystemCallInTurn) {
  makeFile(kHeldSize);
  int kills = 0;
  int mixed = 0;
  int backups = 0;
  int movedOn = 0;
  bool finished = false;
  for (int call = 1; call <= kCallsAtMost && !finished; ++call) {
    SCOPED_TRACE("held before call " + std::to_string(call));
    Child child(path, GetParam(), kChunk, {std::to_string(call)});
    ASSERT_TRUE(child.started());
    if (!child.held()) {
      ASSERT_EQ(child.end(), 0);
      finished = true;
    } else {
      child.kill();
      ++kills;
      const AfterKill seen = lookAfterKill();
      mixed += seen.mixed ? 1 : 0;
      backups += seen.backupLeft ? 1 : 0;
      movedOn += seen.movedOn ? 1 : 0;
      if (seen.mixed) {
        ASSERT_TRUE(seen.backupLeft) << "a mixed file with no copy of the original beside it";
      }
    }
    runNextCommandAndCheck();
    if (finished) {
      EXPECT_EQ(readFileBytes(path), current);
    }
  }
  ASSERT_TRUE(finished);
  std::printf(
      "%d kills, one before each call: %d left a backup, %d of them a mixed file, "
      "%d left the new contents\n",
      kills, backups, mixed, movedOn);
  // Between the chunks written in place, and once all are, before the sync.
  EXPECT_GE(mixed, 2);
  EXPECT_GT(backups, mixed);
}

std::uint64_t seedOfThisRun() {
  if (const char* chosen = std::getenv("BYTESHIFT_KILL_SEED")) {
    return std::strtoull(chosen, nullptr, 10);
  }
  return std::random_device{}();
}

// Kills in the middle of a call too, a write in place cut short among them.
// The moments are spread over the quickest whole run, so that the machine's
// speed changes how many land in each pass, never what each must leave.
TEST_P(LinkedKill, AtRandomMoments) {
  const std::uint64_t seed = seedOfThisRun();
  std::printf("linked kill seed %llu (set BYTESHIFT_KILL_SEED to replay)\n",
              static_cast<unsigned long long>(seed));
  std::mt19937_64 random(seed);
  makeFile(kRandomSize);
  std::chrono::microseconds quickest = std::chrono::hours(1);
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    Child child(path, GetParam(), files::kChunkSize, {});
    ASSERT_EQ(child.end(), 0);
    quickest = std::min(quickest, std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - start));
    current = shiftedByThree(current);
  }
  std::uniform_int_distribution<std::int64_t> delays(0, quickest.count());
  int kills = 0;
  int mixed = 0;
  int backups = 0;
  for (int run = 0; run < 10 * kRandomKills && kills < kRandomKills; ++run) {
    SCOPED_TRACE("run " + std::to_string(run) + ", seed " + std::to_string(seed));
    Child child(path, GetParam(), files::kChunkSize, {});
    child.killAt(std::chrono::microseconds(delays(random)));
    if (child.end() == -1) {
      ++kills;
      const AfterKill seen = lookAfterKill();
      mixed += seen.mixed ? 1 : 0;
      backups += seen.backupLeft ? 1 : 0;
    } else {
      ASSERT_EQ(child.end(), 0);
    }
    runNextCommandAndCheck();
  }
  EXPECT_EQ(kills, kRandomKills);
  std::printf("%d kills at random: %d left a backup, %d of them a mixed file\n", kills, backups,
              mixed);
}

INSTANTIATE_TEST_SUITE_P(Temps, LinkedKill, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& row) {
                           return row.param ? "Named" : "Nameless";
                         });

// Two commands on the file at once, the first held where the row says while
// the second runs whole or to its own hold. Then the first goes on, to its
// end or to a second hold where it is killed. Either way the next command
// leaves the file whole; with no kill exactly one of the two took effect,
// except where the second opened the file while the first held it under a
// write lease: any open breaks that lease, so both give up.
struct TwoCommands {
  const char* name;
  std::vector<std::string> firstHolds;   // a second one is where it is killed
  std::vector<std::string> secondHolds;  // where the second is killed, if it gets there
  bool secondBreaksTheWriteLease = false;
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
  runNextCommandAndCheck();
  const int done = (firstEnd == 0 ? 1 : 0) + (secondEnd == 0 ? 1 : 0);
  EXPECT_LE(done, 1) << "both took effect";
  EXPECT_EQ(current, done == 1 ? shiftedByThree(before) : before);
  if (row.secondBreaksTheWriteLease) {
    EXPECT_EQ(firstEnd, 1) << "the first went on under a broken lease";
    EXPECT_EQ(secondEnd, 1) << "the second got into a file rewritten in place";
  } else if (!firstKilled && !secondHeld) {
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(firstEnd == 1 || secondEnd == 1) << "the other did not fail";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Holds, TwoCommandsAtOnce,
    ::testing::Values(
        TwoCommands{"FirstCopyingItsBackup", {"read:2"}, {}},
        TwoCommands{"FirstSyncingItsBackup", {"fsync:1"}, {}},
        TwoCommands{"FirstWritingInPlace", {"pwrite:2"}, {}, true},
        TwoCommands{"FirstSyncingInPlace", {"fsync:3"}, {}, true},
        TwoCommands{"FirstCopyingThenKilledOnceItsBackupIsNamed", {"read:2", "backup-named"}, {}},
        TwoCommands{"FirstWritingInPlaceSecondKilledOnceItsBackupIsNamed",
                    {"pwrite:2"},
                    {"backup-named"},
                    true}),
    [](const ::testing::TestParamInfo<TwoCommands>& row) { return row.param.name; });

}  // namespace
}  // namespace byteshift
