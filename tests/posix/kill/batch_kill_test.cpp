// A child running the batch command over six files in two folders (one
// folder dropped whole, the other's files one by one), SIGKILLed: held
// before each system call in turn, and at random moments. Each folder is
// synced once, after its last file; a kill loses nothing from the page
// cache, so what it shows is that no file is ever caught half way: after
// each kill every file holds its old or its whole new contents, and the next
// batch moves every one on by a shift and leaves nothing beside the files in
// either folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fast_scratch.h"
#include "kill_runs.h"
#include "rewrite_child_process.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using testing::entryNames;
using testing::patternBytes;
using testing::readFileBytes;
using testing::RewriteChild;
using testing::seedOfThisRun;
using testing::shiftedByThree;
using testing::TempFolderTest;
using testing::writeFileBytes;

constexpr std::size_t kChunk = 4096;
// Three files within a chunk, which wait for one another's syncs; one of a
// few chunks, one over many: kills land between files, in such a group,
// between chunks and in them.
constexpr std::size_t kSizes[] = {1000, kChunk, 1, 3 * kChunk + 7, 9 * kChunk + 100};
constexpr int kRandomKills = 100;
constexpr int kCallsAtMost = 5000;

class BatchKillTest : public TempFolderTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    scratch_.emplace(std::size_t{64} << 20);
    TempFolderTest::SetUp();
    for (const char* name : {"相册", "文档"}) {
      std::filesystem::create_directory(folder / name);
      for (std::size_t i = 0; i < std::size(kSizes); ++i) {
        const std::filesystem::path file =
            folder / name /
            (std::string(name == std::string("相册") ? "照片" : "信") + std::to_string(i) + ".dat");
        Bytes bytes = patternBytes(kSizes[i]);
        bytes.front() = static_cast<std::uint8_t>(current_.size());  // each file its own
        writeFileBytes(file, bytes);
        current_[file] = bytes;
      }
    }
    // The album dropped whole, the letters each on its own.
    items_.push_back((folder / "相册").string());
    for (const auto& [file, bytes] : current_) {
      if (file.parent_path() == folder / "文档") {
        items_.push_back(file.string());
      }
    }
  }

  void TearDown() override {
    TempFolderTest::TearDown();
    scratch_.reset();
  }

  std::vector<std::string> arguments(const std::vector<std::string>& holds) const {
    std::vector<std::string> words{"--batch"};
    words.insert(words.end(), items_.begin(), items_.end());
    words.insert(words.end(), {"--chunk", std::to_string(kChunk)});
    if (GetParam()) {
      words.emplace_back("--named");
    }
    for (const std::string& hold : holds) {
      words.insert(words.end(), {"--hold", hold});
    }
    return words;
  }

  // Every file old or new after a kill: the ones it moved on are new from now.
  // How many it moved on.
  int checkEachFileOldOrNew() {
    int movedOn = 0;
    for (auto& [file, bytes] : current_) {
      const Bytes now = readFileBytes(file);
      if (now == bytes) {
        continue;
      }
      EXPECT_EQ(now, shiftedByThree(bytes)) << file << " is neither old nor new";
      bytes = now;
      ++movedOn;
    }
    return movedOn;
  }

  // The next batch runs whole: every file one shift on, and nothing left
  // beside the files in either folder.
  void runWholeBatchAndCheck() {
    RewriteChild child(arguments({}));
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.end(), 0);
    for (auto& [file, bytes] : current_) {
      bytes = shiftedByThree(bytes);
      EXPECT_EQ(readFileBytes(file), bytes) << file;
    }
    for (const auto& [name, names] : {std::pair{"相册", "照片"}, std::pair{"文档", "信"}}) {
      std::vector<std::string> expected;
      for (std::size_t i = 0; i < std::size(kSizes); ++i) {
        expected.push_back(std::string(names) + std::to_string(i) + ".dat");
      }
      EXPECT_EQ(entryNames(folder / name), expected);
    }
  }

 private:
  std::optional<testing::FastScratch> scratch_;
  std::map<std::filesystem::path, Bytes> current_;
  std::vector<std::string> items_;
};

// Held before the 1st call, the 2nd, ... until a run gets through whole.
TEST_P(BatchKillTest, BeforeEachSystemCallInTurn) {
  int kills = 0;
  int filesMovedOn = 0;
  bool finished = false;
  for (int call = 1; call <= kCallsAtMost && !finished; ++call) {
    SCOPED_TRACE("held before call " + std::to_string(call));
    RewriteChild child(arguments({std::to_string(call)}));
    ASSERT_TRUE(child.started());
    if (child.held()) {
      child.kill();
      ++kills;
    } else {
      ASSERT_EQ(child.end(), 0);
      finished = true;
    }
    const int movedOn = checkEachFileOldOrNew();
    ASSERT_TRUE(!finished || movedOn == static_cast<int>(2 * std::size(kSizes)))
        << "a whole run left a file unchanged";
    filesMovedOn += movedOn;
    if (!finished) {
      runWholeBatchAndCheck();
    }
    if (::testing::Test::HasFailure()) {
      return;
    }
  }
  ASSERT_TRUE(finished);
  std::printf("%d kills, one before each call; %d files were new at a kill\n", kills, filesMovedOn);
  // Kills fell after some files' renames and before others'.
  EXPECT_GT(filesMovedOn, 0);
  EXPECT_LT(filesMovedOn, 6 * kills);
}

// Kills in the middle of calls too, one after another with no whole run
// between them, so that temps of several dead batches pile up for the last
// one to sweep.
TEST_P(BatchKillTest, AtRandomMoments) {
  const std::uint64_t seed = seedOfThisRun();
  std::printf("batch kill seed %llu (set BYTESHIFT_KILL_SEED to replay)\n",
              static_cast<unsigned long long>(seed));
  std::mt19937_64 random(seed);
  std::chrono::microseconds quickest = std::chrono::hours(1);
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    runWholeBatchAndCheck();
    quickest = std::min(quickest, std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - start));
  }
  std::uniform_int_distribution<std::int64_t> delays(0, quickest.count());
  int kills = 0;
  for (int run = 0; run < 10 * kRandomKills && kills < kRandomKills; ++run) {
    SCOPED_TRACE("run " + std::to_string(run) + ", seed " + std::to_string(seed));
    RewriteChild child(arguments({}));
    ASSERT_TRUE(child.started());
    child.killAt(std::chrono::microseconds(delays(random)));
    if (child.end() == -1) {
      ++kills;
    } else {
      ASSERT_EQ(child.end(), 0);
    }
    checkEachFileOldOrNew();
    if (::testing::Test::HasFailure()) {
      return;
    }
  }
  EXPECT_EQ(kills, kRandomKills);
  runWholeBatchAndCheck();
}

INSTANTIATE_TEST_SUITE_P(Temps, BatchKillTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& row) {
                           return row.param ? "Named" : "Nameless";
                         });

}  // namespace
}  // namespace byteshift
