// Kills a child in the middle of real rewrites, again and again, at random
// moments. After each kill the file holds its old or its new contents, byte
// for byte; the next complete rewrite leaves no temp behind. The seed is
// printed; BYTESHIFT_KILL_SEED replays a run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fast_scratch.h"
#include "kill_runs.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using testing::entryNames;
using testing::patternBytes;
using testing::readFileBytes;
using testing::seedOfThisRun;
using testing::shiftedByThree;
using testing::TempFolderTest;
using testing::writeFileBytes;

constexpr int kKillsWanted = 200;
constexpr int kRunsAtMost = 2000;
// Two chunks and a bit, so that kills land between chunks as well as in them.
constexpr std::size_t kFileSize = (std::size_t{17} << 20) / 2 + 4321;

struct ChildEnd {
  bool killed = false;
  int exitStatus = -1;
};

class KillTest : public TempFolderTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    scratch_.emplace(8 * kFileSize);
    TempFolderTest::SetUp();
    path = folder / "video.mp4";
  }

  void TearDown() override {
    TempFolderTest::TearDown();
    scratch_.reset();
  }

  // Starts the child on the file, kills it after delay unless it is done by then.
  ChildEnd runChild(std::chrono::microseconds delay) {
    const pid_t child = ::fork();
    if (child == 0) {
      const char* named = GetParam() ? "--named" : nullptr;
      ::execl(BYTESHIFT_REWRITE_CHILD, BYTESHIFT_REWRITE_CHILD, path.c_str(), named, nullptr);
      ::_exit(127);
    }
    EXPECT_GT(child, 0);
    if (delay.count() >= 0) {
      std::this_thread::sleep_for(delay);
      ::kill(child, SIGKILL);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    ChildEnd end;
    end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    end.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return end;
  }

  // A complete run, which moves the file one shift on.
  std::chrono::microseconds timeOneRun() {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runChild(std::chrono::microseconds(-1)).exitStatus, 0);
    current = shiftedByThree(current);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  }

  std::filesystem::path path;
  Bytes current;

 private:
  std::optional<testing::FastScratch> scratch_;
};

TEST_P(KillTest, FileIsOldOrNewAfterEveryKillAndNoTempOutlivesTheNextRun) {
  const std::uint64_t seed = seedOfThisRun();
  std::printf("kill test seed %llu (set BYTESHIFT_KILL_SEED to replay), in %s\n",
              static_cast<unsigned long long>(seed), folder.parent_path().c_str());
  std::mt19937_64 random(seed);
  current = patternBytes(kFileSize);
  writeFileBytes(path, current);

  std::vector<std::chrono::microseconds> runs;
  for (int run = 0; run < 5; ++run) {
    runs.push_back(timeOneRun());
  }
  const std::chrono::microseconds quickest = *std::min_element(runs.begin(), runs.end());
  std::printf("the quickest whole run took %lld us\n", static_cast<long long>(quickest.count()));
  // Up to the quickest run's length: runs vary, so the very end is hit as well.
  std::uniform_int_distribution<std::int64_t> delays(0, quickest.count());

  int runsDone = 0;
  int kills = 0;
  int shifted = 0;
  int tempsLeft = 0;
  for (int run = 0; run < kRunsAtMost && kills < kKillsWanted; ++run, ++runsDone) {
    const ChildEnd end = runChild(std::chrono::microseconds(delays(random)));
    const Bytes now = readFileBytes(path);
    if (now != current) {
      ASSERT_EQ(now, shiftedByThree(current))
          << "neither the old nor the new contents after run " << run << ", seed " << seed;
      current = now;
      ++shifted;
    }
    if (end.killed) {
      ++kills;
      tempsLeft += entryNames(folder).size() > 1 ? 1 : 0;
    } else {
      ASSERT_EQ(end.exitStatus, 0) << "run " << run << ", seed " << seed;
    }
  }
  EXPECT_GE(kills, kKillsWanted);
  std::printf("%d runs: %d killed, %d moved the file on, %d kills left a temp\n", runsDone, kills,
              shifted, tempsLeft);

  timeOneRun();
  EXPECT_EQ(readFileBytes(path), current);
  EXPECT_EQ(entryNames(folder), std::vector<std::string>{"video.mp4"});
}

INSTANTIATE_TEST_SUITE_P(Temps, KillTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& row) {
                           return row.param ? "Named" : "Nameless";
                         });

}  // namespace
}  // namespace byteshift
