// rewriteFiles, the engine's batch: files of one chunk at most wait, their
// temps whole, until the group's temps are all synced, and only then is any
// of them renamed; results come in the batch's order; a cancel leaves the
// file under way and finishes those before it; a failure, or a file
// rewritten in place, keeps its place; a power cut at any call leaves each
// file wholly old or new.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/chunk_sizes.h"
#include "files/rewrite_engine.h"
#include "scripted_file_layer.h"

namespace byteshift {
namespace {

using testing::pathOfName;
using testing::ScriptedFileLayer;

constexpr std::size_t kChunk = 16;

void addTo(std::span<std::uint8_t> chunk, std::uint8_t amount) {
  for (std::uint8_t& byte : chunk) {
    byte = static_cast<std::uint8_t>(byte + amount);
  }
}

const ChunkTransform kAddThree = ChunkTransform::addition(3, &addTo);

Bytes bytesOf(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  }
  return bytes;
}

Bytes shifted(Bytes bytes) {
  addTo(bytes, 3);
  return bytes;
}

struct Heard {
  std::size_t index;
  RewriteResult result;
};

struct BatchRun {
  ScriptedFileLayer layer;
  std::vector<BatchFile> batch;
  std::vector<std::string> names;
  std::map<std::string, Bytes> before;
  std::vector<Heard> heard;
  // Answers each progress call; going on unless a test says otherwise.
  std::function<bool(std::size_t index, std::uint64_t done)> hook = [](std::size_t, std::uint64_t) {
    return true;
  };

  void add(const std::string& name, std::size_t size, std::uint64_t links = 1) {
    Bytes bytes = bytesOf(size, static_cast<std::uint8_t>(names.size() * 31 + 1));
    layer.putFile(name, bytes, links);
    before[name] = std::move(bytes);
    names.push_back(name);
    batch.push_back({pathOfName(name), layer.stampOf(name)});
  }

  // Three files of one chunk at most, then one of three chunks, then one
  // more small one.
  void addFiveFiles() {
    add("一.jpg", 10);
    add("二.jpg", kChunk);
    add("三.jpg", 1);
    add("四.mp4", 3 * kChunk - 8);
    add("五.txt", 5);
  }

  RewriteStatus run(std::size_t chunkSize = kChunk) {
    return files::rewriteFiles(
        layer, batch, kAddThree,
        [this](std::size_t index, std::uint64_t done) { return hook(index, done); },
        [this](std::size_t index, const RewriteResult& result) {
          heard.push_back({index, result});
        },
        chunkSize);
  }

  bool isNew(const std::string& name) const {
    return layer.folder.at(name).bytes == shifted(before.at(name));
  }
  bool isOld(const std::string& name) const {
    return layer.folder.at(name).bytes == before.at(name);
  }
  std::vector<std::size_t> heardIndices() const {
    std::vector<std::size_t> indices;
    for (const Heard& one : heard) {
      indices.push_back(one.index);
    }
    return indices;
  }
  // The temps' syncs and the renames, in order, as S and I.
  std::string syncsAndRenames() const {
    std::string order;
    for (const std::string& call : layer.calls) {
      if (call == "sync") {
        order += 'S';
      } else if (call == "install") {
        order += 'I';
      }
    }
    return order;
  }
};

TEST(RewriteFiles, SyncsEverySmallTempOfAGroupBeforeRenamingAny) {
  BatchRun run;
  run.addFiveFiles();
  ASSERT_EQ(run.run(), RewriteStatus::Done);

  // The three small ones together; the big one alone, after them; the last
  // one on its own at the end.
  EXPECT_EQ(run.syncsAndRenames(), "SSSIIISISI");
  EXPECT_EQ(run.heardIndices(), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  for (const Heard& one : run.heard) {
    EXPECT_EQ(one.result.status, RewriteStatus::Done) << one.index;
  }
  for (const std::string& name : run.names) {
    EXPECT_TRUE(run.isNew(name)) << name;
  }
  // The folder's sync is the caller's; its sweep comes once, at its first
  // file.
  EXPECT_TRUE(run.layer.syncedFolders.empty());
  EXPECT_EQ(std::count(run.layer.calls.begin(), run.layer.calls.end(), "namesBeside"), 1);
  EXPECT_TRUE(run.layer.tempNames().empty());
  EXPECT_EQ(run.layer.liveTemps(), 0);
  EXPECT_EQ(run.layer.liveHolds(), 0);
}

TEST(RewriteFiles, KeepsAGroupWithinItsCountAndItsBytes) {
  BatchRun byCount;
  for (std::size_t i = 0; i <= files::kSyncGroupFiles; ++i) {
    byCount.add("小" + std::to_string(i), 1);
  }
  ASSERT_EQ(byCount.run(), RewriteStatus::Done);
  const std::string group(files::kSyncGroupFiles, 'S');
  EXPECT_EQ(byCount.syncsAndRenames(),
            group + std::string(files::kSyncGroupFiles, 'I') + std::string("SI"));

  // With the real chunk size, four files of a chunk fill a group's bytes.
  BatchRun byBytes;
  for (int i = 0; i < 5; ++i) {
    byBytes.add("大" + std::to_string(i), files::kChunkSize);
  }
  ASSERT_EQ(byBytes.run(files::kChunkSize), RewriteStatus::Done);
  ASSERT_EQ(files::kSyncGroupBytes, 4 * files::kChunkSize);
  EXPECT_EQ(byBytes.syncsAndRenames(), "SSSSIIIISI");
}

// A dead command's temp in the folder goes at the batch's first file that
// gets as far as the folder, whatever becomes of that file; the sweep comes
// once.
struct SweepCase {
  const char* what;
  std::function<void(BatchRun&)> firstFileMeanwhile;
};

class RewriteFilesSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(RewriteFilesSweep, ComesOnceWhateverBecomesOfTheFirstFile) {
  BatchRun run;
  run.addFiveFiles();
  const std::string stale = ".一.jpg.byteshift-0123456789.tmp";
  run.layer.putFile(stale, {9});
  GetParam().firstFileMeanwhile(run);
  ASSERT_EQ(run.run(), RewriteStatus::Done);

  EXPECT_EQ(run.layer.folder.count(stale), 0u);
  EXPECT_EQ(std::count(run.layer.calls.begin(), run.layer.calls.end(), "namesBeside"), 1);
  EXPECT_EQ(run.heard.front().result.status, RewriteStatus::Failed);
  for (std::size_t i = 1; i < run.names.size(); ++i) {
    EXPECT_TRUE(run.isNew(run.names[i])) << run.names[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Engine, RewriteFilesSweep,
    ::testing::Values(SweepCase{"ChangedSinceTheListing",
                                [](BatchRun& run) { run.layer.editInPlace("一.jpg", 0, 0x42); }},
                      SweepCase{"GoneSinceTheListing",
                                [](BatchRun& run) { run.layer.folder.erase("一.jpg"); }}),
    [](const ::testing::TestParamInfo<SweepCase>& row) { return std::string(row.param.what); });

// Where the user's 取消 reaches a batch of five files.
struct CancelCase {
  const char* what;
  std::size_t index;   // the file under way
  std::uint64_t done;  // its bytes done when asked
  std::size_t filesDone;
};

class RewriteFilesCancel : public ::testing::TestWithParam<CancelCase> {};

TEST_P(RewriteFilesCancel, LeavesTheFileUnderWayAndFinishesThoseBefore) {
  const CancelCase& row = GetParam();
  BatchRun run;
  run.addFiveFiles();
  run.hook = [&row](std::size_t index, std::uint64_t done) {
    return !(index == row.index && done == row.done);
  };
  ASSERT_EQ(run.run(), RewriteStatus::Cancelled);

  std::vector<std::size_t> expected;
  for (std::size_t i = 0; i < row.filesDone; ++i) {
    expected.push_back(i);
  }
  EXPECT_EQ(run.heardIndices(), expected);
  for (std::size_t i = 0; i < run.names.size(); ++i) {
    EXPECT_TRUE(i < row.filesDone ? run.isNew(run.names[i]) : run.isOld(run.names[i]))
        << run.names[i];
  }
  EXPECT_TRUE(run.layer.tempNames().empty());
  EXPECT_EQ(run.layer.liveTemps(), 0);
  EXPECT_EQ(run.layer.liveHolds(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, RewriteFilesCancel,
    ::testing::Values(CancelCase{"AtTheFirstFile", 0, 0, 0},
                      CancelCase{"AtTheStartOfASmallFileInAGroup", 2, 0, 2},
                      CancelCase{"InTheChunkOfASmallFileInAGroup", 2, 1, 2},
                      CancelCase{"AtTheStartOfTheBigFileAfterTheGroup", 3, 0, 3},
                      CancelCase{"InTheMiddleOfTheBigFile", 3, kChunk, 3},
                      CancelCase{"AtTheLastFileAloneInItsGroup", 4, 0, 4}),
    [](const ::testing::TestParamInfo<CancelCase>& row) { return std::string(row.param.what); });

TEST(RewriteFiles, AFailedSyncInAGroupLeavesOnlyThatFileWithItsReason) {
  BatchRun run;
  run.addFiveFiles();
  run.layer.failedCallReason = FailureReason::NoSpace;
  run.layer.before(
      "sync", [&run] { run.layer.failNthCall = run.layer.calls.size(); }, 2);
  ASSERT_EQ(run.run(), RewriteStatus::Done);

  ASSERT_EQ(run.heardIndices(), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(run.heard[1].result.status, RewriteStatus::Failed);
  EXPECT_EQ(run.heard[1].result.reason, FailureReason::NoSpace);
  EXPECT_TRUE(run.isOld("二.jpg"));
  for (const char* name : {"一.jpg", "三.jpg", "四.mp4", "五.txt"}) {
    EXPECT_TRUE(run.isNew(name)) << name;
  }
  EXPECT_EQ(run.syncsAndRenames(), "SSSIISISI");
  EXPECT_TRUE(run.layer.tempNames().empty());
  EXPECT_EQ(run.layer.liveTemps(), 0);
}

TEST(RewriteFiles, AFileChangedSinceTheListingKeepsItsPlaceInTheGroup) {
  BatchRun run;
  run.addFiveFiles();
  run.layer.editInPlace("二.jpg", 0, 0x42);
  const Bytes edited = run.layer.folder.at("二.jpg").bytes;
  ASSERT_EQ(run.run(), RewriteStatus::Done);

  ASSERT_EQ(run.heardIndices(), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(run.heard[1].result.reason, FailureReason::Changed);
  EXPECT_EQ(run.layer.folder.at("二.jpg").bytes, edited);
  EXPECT_EQ(run.syncsAndRenames(), "SSIISISI");
}

TEST(RewriteFiles, AFileRewrittenInPlaceWaitsForTheGroupBeforeIt) {
  BatchRun run;
  run.add("一.jpg", 10);
  run.add("二.jpg", 12, 2);  // another name elsewhere: rewritten where it is
  run.add("三.jpg", 9);
  ASSERT_EQ(run.run(), RewriteStatus::Done);

  EXPECT_EQ(run.heardIndices(), (std::vector<std::size_t>{0, 1, 2}));
  for (const std::string& name : run.names) {
    EXPECT_TRUE(run.isNew(name)) << name;
  }
  // The first file is renamed before the second is written in place; the
  // third is staged only after it.
  std::vector<std::string> order;
  for (const std::string& call : run.layer.calls) {
    if (call == "install" || call == "writeAt") {
      if (order.empty() || order.back() != call) {
        order.push_back(call);
      }
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"install", "writeAt", "install"}));
  EXPECT_TRUE(run.layer.journals.empty());
}

// A power cut just after each call of a batch of small files and the
// caller's folder sync: every file wholly old or new, the new ones those
// whose folder sync or temp's own sync came before the cut, and the next
// command sweeps what is left.
class RewriteFilesPowerCut : public ::testing::TestWithParam<bool> {};

TEST_P(RewriteFilesPowerCut, LeavesEveryFileWhollyOldOrNew) {
  const auto arrange = [](BatchRun& run) {
    run.layer.namelessUnsupported = GetParam();
    run.add("一.jpg", 10);
    run.add("二.jpg", 16);
    run.add("三.jpg", 3);
  };
  BatchRun whole;
  arrange(whole);
  ASSERT_EQ(whole.run(), RewriteStatus::Done);
  ASSERT_TRUE(whole.layer.syncFolder("."));
  const std::size_t calls = whole.layer.calls.size();

  for (std::size_t cut = 1; cut <= calls; ++cut) {
    SCOPED_TRACE("cut after call " + std::to_string(cut));
    BatchRun run;
    arrange(run);
    run.layer.cutAfterCall = cut;
    static_cast<void>(run.run());
    static_cast<void>(run.layer.syncFolder("."));
    run.layer.powerCut();
    for (const std::string& name : run.names) {
      EXPECT_TRUE(run.isOld(name) || run.isNew(name)) << name;
    }
    run.layer.putFile("其他.txt", {1, 2, 3});
    const RewriteProgress goOn = [](std::uint64_t, std::uint64_t) { return true; };
    ASSERT_EQ(files::rewriteFile(run.layer, pathOfName("其他.txt"),
                                 {kAddThree, goOn, std::nullopt, false}, kChunk)
                  .status,
              RewriteStatus::Done);
    EXPECT_TRUE(run.layer.tempNames().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Engine, RewriteFilesPowerCut, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& row) {
                           return std::string(row.param ? "NamedTemps" : "NamelessTemps");
                         });

}  // namespace
}  // namespace byteshift
