// rewriteFile, what a batch rewrites each file with: why a file was left
// (the engine's own reasons and the layer's), the listing's stamp, and the
// folder's sync left to the caller, across a power cut.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/rewrite_engine.h"
#include "scripted_file_layer.h"

namespace byteshift {
namespace {

using testing::pathOfName;
using testing::ScriptedFileLayer;

constexpr std::size_t kChunk = 16;
constexpr std::size_t kSize = 3 * kChunk;
const std::string kName = "照片.jpg";

void addTo(std::span<std::uint8_t> chunk, std::uint8_t amount) {
  for (std::uint8_t& byte : chunk) {
    byte = static_cast<std::uint8_t>(byte + amount);
  }
}

const ChunkTransform kAddThree = ChunkTransform::addition(3, &addTo);
// What no journal can undo: only a copy may take it.
const ChunkTransform kOpaque([](std::span<std::uint8_t> chunk) { addTo(chunk, 3); });
const RewriteProgress kGoOn = [](std::uint64_t, std::uint64_t) { return true; };

Bytes original() {
  Bytes bytes(kSize);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 5 + 2);
  }
  return bytes;
}

Bytes rewritten() {
  Bytes bytes = original();
  addTo(bytes, 3);
  return bytes;
}

struct FileRun {
  ScriptedFileLayer layer;
  FileRun() { layer.putFile(kName, original()); }

  RewriteResult rewrite(std::optional<FileStamp> expected = std::nullopt, bool defer = false,
                        const ChunkTransform& transform = kAddThree) {
    return files::rewriteFile(layer, pathOfName(kName), {transform, kGoOn, expected, defer},
                              kChunk);
  }
  // The position (from 1) of the first call of that name in the last run.
  std::size_t callNumber(const std::string& name) const {
    for (std::size_t i = 0; i < layer.calls.size(); ++i) {
      if (layer.calls[i] == name) {
        return i + 1;
      }
    }
    return 0;
  }
};

// Something that makes the rewrite fail, and the reason it must give.
struct Refusal {
  const char* what;
  std::function<void(FileRun&)> arrange;
  FailureReason reason;
  // The file's bytes afterwards: its own, or nothing when it is gone.
  bool fileStays = true;
};

class Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refusals, LeaveTheFileAndSayWhy) {
  FileRun run;
  GetParam().arrange(run);
  const RewriteResult result = run.rewrite();
  EXPECT_EQ(result.status, RewriteStatus::Failed);
  EXPECT_EQ(result.reason, GetParam().reason);
  if (GetParam().fileStays) {
    EXPECT_NE(run.layer.folder.at(kName).bytes, rewritten());
  }
  EXPECT_TRUE(run.layer.tempNames().empty());
  EXPECT_EQ(run.layer.liveTemps(), 0);
  EXPECT_TRUE(run.layer.journals.empty());
}

// Fails the first call of that name with the layer's reason.
std::function<void(FileRun&)> failing(const std::string& call, FailureReason reason) {
  return [call, reason](FileRun& run) {
    run.layer.failedCallReason = reason;
    run.layer.before(call, [&run] { run.layer.failNthCall = run.layer.calls.size(); });
  };
}

INSTANTIATE_TEST_SUITE_P(
    Engine, Refusals,
    ::testing::Values(
        // The engine's own decisions.
        Refusal{"OthersHoldIt",
                [](FileRun& run) { run.layer.othersKept = files::OthersKept::InUse; },
                FailureReason::InUse},
        Refusal{"AnotherProgramWaitsForIt", failing("stillOursAlone", FailureReason::None),
                FailureReason::InUse},
        Refusal{"ReplacedWhileRead",
                [](FileRun& run) {
                  run.layer.before("identityOfName", [&run] {
                    run.layer.replaceByOther(kName, {1, 2});
                  });
                },
                FailureReason::Changed},
        Refusal{"GrownWhileRead",
                [](FileRun& run) {
                  run.layer.before(
                      "read", [&run] { run.layer.resize(kName, 99); }, 2);
                },
                FailureReason::Changed},
        Refusal{"ShrunkWhileRead",
                [](FileRun& run) {
                  run.layer.before(
                      "read", [&run] { run.layer.resize(kName, 20); }, 2);
                },
                FailureReason::Changed},
        Refusal{"DeletedBeforeTheRename",
                [](FileRun& run) {
                  run.layer.before("sync", [&run] { run.layer.folder.erase(kName); });
                },
                FailureReason::Gone, false},
        Refusal{"NoRoomForACopyNorTheJournal",
                [](FileRun& run) {
                  run.layer.freeSpaceBytes = 1;
                  run.layer.failedCallReason = FailureReason::Unreadable;
                  run.layer.before("makeJournal",
                                   [&run] { run.layer.failNthCall = run.layer.calls.size(); });
                },
                FailureReason::NoSpace},
        // The layer's reasons, first failure first.
        Refusal{"ReadOnly", failing("openTarget", FailureReason::ReadOnly),
                FailureReason::ReadOnly},
        Refusal{"Unreadable", failing("read", FailureReason::Unreadable),
                FailureReason::Unreadable},
        Refusal{"DiskFullOnWrite", failing("write", FailureReason::NoSpace),
                FailureReason::NoSpace},
        Refusal{"BusyAtTheRename", failing("install", FailureReason::InUse), FailureReason::InUse},
        Refusal{"ALayerFailureWithNoReason", failing("sync", FailureReason::None),
                FailureReason::Unreadable}),
    [](const ::testing::TestParamInfo<Refusal>& row) { return std::string(row.param.what); });

TEST(RewriteFileRefusals, OfAFileRewrittenInPlaceSayWhyToo) {
  FileRun run;
  run.layer.freeSpaceBytes = 1;
  EXPECT_EQ(run.rewrite(std::nullopt, false, kOpaque).reason, FailureReason::NoSpace);
  run.layer.freeSpaceBytes = std::uint64_t{1} << 40;
  run.layer.folder.at(kName).links = 2;
  run.layer.othersKept = files::OthersKept::InUse;
  EXPECT_EQ(run.rewrite().reason, FailureReason::InUse);
  EXPECT_EQ(run.layer.folder.at(kName).bytes, original());
}

TEST(RewriteFileRefusals, ATolerableFailureOfTheSweepIsNoReason) {
  FileRun run;
  // The sweep may find no names; the read's failure is the file's reason.
  run.layer.failedCallReason = FailureReason::InUse;
  run.layer.failNthCall = 2;  // namesBeside, after openTarget
  run.layer.before("read", [&run] {
    run.layer.failedCallReason = FailureReason::Unreadable;
    run.layer.failNthCall = run.layer.calls.size();
  });
  const RewriteResult result = run.rewrite();
  ASSERT_EQ(run.layer.calls.at(1), "namesBeside");
  EXPECT_EQ(result.reason, FailureReason::Unreadable);
}

struct Stamped {
  const char* what;
  std::function<void(ScriptedFileLayer&)> meanwhile;
  RewriteStatus status;
  FailureReason reason;
};

class ListedStamps : public ::testing::TestWithParam<Stamped> {};

// The file as the listing saw it, or not at all.
TEST_P(ListedStamps, AreCheckedBeforeAnythingIsWritten) {
  FileRun run;
  const FileStamp listed = run.layer.stampOf(kName);
  GetParam().meanwhile(run.layer);
  const std::optional<Bytes> before = run.layer.folder.count(kName) != 0
                                          ? std::optional(run.layer.folder.at(kName).bytes)
                                          : std::nullopt;
  const RewriteResult result = run.rewrite(listed);
  EXPECT_EQ(result.status, GetParam().status);
  EXPECT_EQ(result.reason, GetParam().reason);
  if (GetParam().status == RewriteStatus::Failed && before) {
    EXPECT_EQ(run.layer.folder.at(kName).bytes, *before);
  }
  EXPECT_TRUE(run.layer.tempNames().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Engine, ListedStamps,
    ::testing::Values(
        Stamped{"Unchanged", [](ScriptedFileLayer&) {}, RewriteStatus::Done, FailureReason::None},
        Stamped{"Deleted", [](ScriptedFileLayer& layer) { layer.folder.erase(kName); },
                RewriteStatus::Failed, FailureReason::Gone},
        Stamped{"ReplacedByAnother",
                [](ScriptedFileLayer& layer) { layer.replaceByOther(kName, original()); },
                RewriteStatus::Failed, FailureReason::Changed},
        Stamped{"WrittenInPlace", [](ScriptedFileLayer& layer) { layer.editInPlace(kName, 0, 7); },
                RewriteStatus::Failed, FailureReason::Changed},
        Stamped{"Resized", [](ScriptedFileLayer& layer) { layer.resize(kName, kSize + 1); },
                RewriteStatus::Failed, FailureReason::Changed}),
    [](const ::testing::TestParamInfo<Stamped>& row) { return std::string(row.param.what); });

TEST(RewriteFileDone, HasNoReason) {
  FileRun run;
  EXPECT_EQ(run.rewrite().status, RewriteStatus::Done);
  EXPECT_EQ(run.rewrite().reason, FailureReason::None);
}

// A power cut, as the scripted disk keeps only what a sync made durable.
struct Cut {
  const char* what;
  bool defer;
  const char* after;  // the cut comes just after the first call of this name
  bool newContents;   // what the name holds after the cut
};

class PowerCuts : public ::testing::TestWithParam<Cut> {};

TEST_P(PowerCuts, LeaveTheFileWhollyOldOrNewAndTheNextCommandSweepsTheTemp) {
  const Cut& cut = GetParam();
  FileRun run;
  // A temp named from the start, as on file systems without nameless ones:
  // its name lasts once its sync has taken it to the disk.
  run.layer.namelessUnsupported = true;
  run.layer.before(cut.after, [&run] { run.layer.cutAfterCall = run.layer.calls.size(); });
  static_cast<void>(run.rewrite(std::nullopt, cut.defer));
  if (cut.defer) {
    // As a batch does after the folder's last file.
    static_cast<void>(run.layer.syncFolder("."));
  }
  run.layer.powerCut();

  EXPECT_EQ(run.layer.folder.at(kName).bytes, cut.newContents ? rewritten() : original());
  // The next command in the folder sweeps what the cut left.
  run.layer.putFile("其他.txt", {1, 2, 3});
  const RewriteResult next = files::rewriteFile(run.layer, pathOfName("其他.txt"),
                                                {kAddThree, kGoOn, std::nullopt, false}, kChunk);
  EXPECT_EQ(next.status, RewriteStatus::Done);
  EXPECT_TRUE(run.layer.tempNames().empty());
  EXPECT_EQ(run.layer.folder.at(kName).bytes, cut.newContents ? rewritten() : original());
}

INSTANTIATE_TEST_SUITE_P(
    Engine, PowerCuts,
    ::testing::Values(Cut{"DeferredBeforeTheFolderSync", true, "install", false},
                      Cut{"DeferredAfterTheFolderSync", true, "syncFolder", true},
                      Cut{"SyncedAtOnce", false, "install", true}),
    [](const ::testing::TestParamInfo<Cut>& row) { return std::string(row.param.what); });

// What the tests of the cut stand on: the deferred rename's temp is on the
// disk under its own name, whole, before the cut.
TEST(PowerCutsModel, LeaveTheDeferredTempBesideTheOldFile) {
  FileRun run;
  run.layer.namelessUnsupported = true;
  run.layer.before("install", [&run] { run.layer.cutAfterCall = run.layer.calls.size(); });
  static_cast<void>(run.rewrite(std::nullopt, true));
  run.layer.powerCut();
  const std::vector<std::string> temps = run.layer.tempNames();
  ASSERT_EQ(temps.size(), 1u);
  EXPECT_EQ(run.layer.folder.at(temps.front()).bytes, rewritten());
}

TEST(FolderSync, IsLeftToTheCallerOnlyWhenAsked) {
  FileRun run;
  ASSERT_EQ(run.rewrite(std::nullopt, true).status, RewriteStatus::Done);
  EXPECT_EQ(run.callNumber("syncFolder"), 0u);
  EXPECT_TRUE(files::LayeredFileServices(run.layer).syncFolder("照片"));
  EXPECT_EQ(run.layer.syncedFolders, std::vector<std::filesystem::path>{"照片"});
}

}  // namespace
}  // namespace byteshift
