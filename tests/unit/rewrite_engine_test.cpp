#include "files/rewrite_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/temp_names.h"
#include "scripted_file_layer.h"

namespace byteshift {
namespace {

using files::rewriteInChunks;
using testing::pathOfName;
using testing::ScriptedFileLayer;

constexpr std::size_t kChunk = 16;
constexpr std::uint8_t kShift = 3;
const std::string kName = "照片.jpg";

Bytes everyByte(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  }
  return bytes;
}

Bytes shifted(Bytes bytes) {
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(byte + kShift);
  }
  return bytes;
}

const ChunkTransform kShiftUp =
    ChunkTransform::addition(kShift, [](std::span<std::uint8_t> chunk, std::uint8_t amount) {
      for (std::uint8_t& byte : chunk) {
        byte = static_cast<std::uint8_t>(byte + amount);
      }
    });

// A rewrite of kName in a folder that holds it, and what it reported.
struct RewriteRun {
  ScriptedFileLayer layer;
  Bytes original;
  std::vector<std::uint64_t> reports;
  // Answers the progress hook: true goes on.
  std::function<bool(std::size_t report)> answer = [](std::size_t) { return true; };

  explicit RewriteRun(std::size_t size, std::uint64_t links = 1) : original(everyByte(size)) {
    layer.putFile(kName, original, links);
  }

  ChunkTransform transform = kShiftUp;

  RewriteStatus rewrite() {
    return rewriteInChunks(
        layer, testing::pathOfName(kName), transform,
        [this](std::uint64_t done, std::uint64_t total) {
          EXPECT_EQ(total, original.size());
          reports.push_back(done);
          return answer(reports.size());
        },
        kChunk);
  }

  const Bytes& contents() const { return layer.folder.at(kName).bytes; }
  std::vector<std::string> names() const {
    std::vector<std::string> names;
    for (const auto& entry : layer.folder) {
      names.push_back(entry.first);
    }
    return names;
  }
  // Nothing of the rewrite stays behind.
  void expectNoTemp() const {
    EXPECT_TRUE(layer.tempNames().empty());
    EXPECT_EQ(layer.liveTemps(), 0);
  }
};

class RewriteSizes : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RewriteSizes, EveryByteShiftedWithProgressUpToTheEnd) {
  RewriteRun run(GetParam());
  ASSERT_EQ(run.rewrite(), RewriteStatus::Done);
  EXPECT_EQ(run.contents(), shifted(run.original));
  EXPECT_EQ(run.names(), std::vector<std::string>{kName});
  run.expectNoTemp();
  // One report a chunk, rising, then the one after the flush at the end.
  ASSERT_FALSE(run.reports.empty());
  const std::size_t chunks = (GetParam() + kChunk - 1) / kChunk;
  EXPECT_EQ(run.reports.size(), chunks + 1);
  for (std::size_t i = 1; i < run.reports.size(); ++i) {
    EXPECT_LE(run.reports[i - 1], run.reports[i]);
  }
  EXPECT_EQ(run.reports.back(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Engine, RewriteSizes,
                         ::testing::Values(0, 1, kChunk - 1, kChunk, kChunk + 1, 3 * kChunk + 5));

TEST(Rewrite, NamedTempWhereTheFileSystemHasNoNamelessOnesAndTakenNamesAreSkipped) {
  RewriteRun run(2 * kChunk);
  run.layer.namelessUnsupported = true;
  // The first name the engine will draw is taken by someone else's file.
  std::array<std::uint8_t, files::kTempRandomLength> first{};
  for (std::size_t i = 0; i < first.size(); ++i) {
    first[i] = static_cast<std::uint8_t>(i);
  }
  const std::string taken =
      files::tempName(*files::tempNamePrefix(kName, 255), std::span<const std::uint8_t, 10>(first));
  run.layer.putFile(taken, {1, 2, 3});
  run.layer.heldByOthers.insert(taken);

  ASSERT_EQ(run.rewrite(), RewriteStatus::Done);
  EXPECT_EQ(run.contents(), shifted(run.original));
  EXPECT_EQ(run.layer.folder.at(taken).bytes, (Bytes{1, 2, 3}));
  EXPECT_EQ(run.layer.liveTemps(), 0);
}

// Another program acts while the rewrite runs; its work must survive.
struct Race {
  const char* what;
  const char* beforeCall;
  int occurrence;
  std::function<void(ScriptedFileLayer&)> act;
  // What the folder holds afterwards under the target's name, if anything.
  std::function<std::optional<Bytes>(const Bytes& original)> expected;
};

class RewriteRaces : public ::testing::TestWithParam<Race> {};

TEST_P(RewriteRaces, LeaveTheOtherProgramsWorkAndNoTemp) {
  const Race& race = GetParam();
  RewriteRun run(3 * kChunk);
  run.layer.before(
      race.beforeCall, [&] { race.act(run.layer); }, race.occurrence);
  EXPECT_EQ(run.rewrite(), RewriteStatus::Failed);
  const std::optional<Bytes> expected = race.expected(run.original);
  if (expected) {
    EXPECT_EQ(run.contents(), *expected);
  } else {
    EXPECT_EQ(run.layer.folder.count(kName), 0u);
  }
  run.expectNoTemp();
}

Bytes replacement() { return {9, 9, 9}; }

INSTANTIATE_TEST_SUITE_P(
    Engine, RewriteRaces,
    ::testing::Values(
        Race{"ReplacedByRename", "identityOfName", 1,
             [](ScriptedFileLayer& layer) { layer.replaceByOther(kName, replacement()); },
             [](const Bytes&) { return std::optional(replacement()); }},
        Race{"EditedInPlaceWhileRead", "read", 2,
             [](ScriptedFileLayer& layer) { layer.editInPlace(kName, 0, 0xee); },
             [](const Bytes& original) {
               Bytes edited = original;
               edited[0] = 0xee;
               return std::optional(edited);
             }},
        Race{"EditedInPlaceDuringTheFlush", "sync", 1,
             [](ScriptedFileLayer& layer) { layer.editInPlace(kName, 5, 0xee); },
             [](const Bytes& original) {
               Bytes edited = original;
               edited[5] = 0xee;
               return std::optional(edited);
             }},
        Race{"Grown", "read", 2, [](ScriptedFileLayer& layer) { layer.resize(kName, 5 * kChunk); },
             [](const Bytes& original) {
               Bytes grown = original;
               grown.resize(5 * kChunk, 0x5a);
               return std::optional(grown);
             }},
        Race{"Shrunk", "read", 2, [](ScriptedFileLayer& layer) { layer.resize(kName, kChunk + 3); },
             [](const Bytes& original) {
               return std::optional(Bytes(original.begin(), original.begin() + kChunk + 3));
             }},
        Race{"Deleted", "sync", 1, [](ScriptedFileLayer& layer) { layer.folder.erase(kName); },
             [](const Bytes&) { return std::optional<Bytes>(); }},
        Race{"ReplacedBeforeItWasOpened", "openSource", 1,
             [](ScriptedFileLayer& layer) { layer.replaceByOther(kName, replacement()); },
             [](const Bytes&) { return std::optional(replacement()); }}),
    [](const ::testing::TestParamInfo<Race>& race) { return std::string(race.param.what); });

// A cancel at any report, up to the one after the flush, leaves the file.
TEST(RewriteCancel, AtEveryChunkBoundaryAndAfterTheFlushLeavesTheFileAsItWas) {
  constexpr std::size_t kChunks = 4;
  for (std::size_t at = 1; at <= kChunks + 1; ++at) {
    SCOPED_TRACE("cancelled at report " + std::to_string(at));
    RewriteRun run(kChunks * kChunk);
    run.answer = [at](std::size_t report) { return report < at; };
    EXPECT_EQ(run.rewrite(), RewriteStatus::Cancelled);
    EXPECT_EQ(run.contents(), run.original);
    EXPECT_EQ(run.names(), std::vector<std::string>{kName});
    run.expectNoTemp();
    EXPECT_EQ(run.reports.size(), at);
  }
}

TEST(RewriteCancel, AfterTheFlushOfAnEmptyFile) {
  RewriteRun run(0);
  run.answer = [](std::size_t) { return false; };
  EXPECT_EQ(run.rewrite(), RewriteStatus::Cancelled);
  EXPECT_EQ(run.reports, std::vector<std::uint64_t>{0});
  run.expectNoTemp();
}

// Each call of the layer in turn fails: the file stays, and so does nothing
// else, whatever path the engine took.
void expectEveryFailureLeavesTheFile(bool namelessUnsupported) {
  RewriteRun reference(2 * kChunk + 1);
  reference.layer.namelessUnsupported = namelessUnsupported;
  ASSERT_EQ(reference.rewrite(), RewriteStatus::Done);
  const std::size_t callCount = reference.layer.calls.size();
  for (std::size_t n = 1; n <= callCount; ++n) {
    RewriteRun run(2 * kChunk + 1);
    run.layer.namelessUnsupported = namelessUnsupported;
    run.layer.failNthCall = n;
    const RewriteStatus status = run.rewrite();
    const std::string call = reference.layer.calls[n - 1];
    SCOPED_TRACE("call " + std::to_string(n) + ": " + call);
    if (call == "startWriteback" || call == "fillRandom" || call == "longestTempName" ||
        call == "removeIfStale" || call == "namesBeside") {
      // Hints and the sweep: nothing depends on them.
      EXPECT_EQ(status, RewriteStatus::Done);
      EXPECT_EQ(run.contents(), shifted(run.original));
    } else {
      EXPECT_EQ(status, RewriteStatus::Failed);
      EXPECT_EQ(run.contents(), run.original);
    }
    EXPECT_EQ(run.names(), std::vector<std::string>{kName});
    run.expectNoTemp();
  }
}

TEST(RewriteFailure, AtEveryCallWithANamelessTemp) { expectEveryFailureLeavesTheFile(false); }
TEST(RewriteFailure, AtEveryCallWithANamedTemp) { expectEveryFailureLeavesTheFile(true); }

TEST(RewriteFailure, NoRoomForTheCopyMakesNoTempAndAnOpaqueTransformWritesNothing) {
  // Without an addition the in-place path cannot take it either.
  RewriteRun run(kChunk);
  run.transform = [](std::span<std::uint8_t> chunk) { chunk[0] = 0; };
  run.layer.freeSpaceBytes = kChunk - 1;
  EXPECT_EQ(run.rewrite(), RewriteStatus::Failed);
  EXPECT_EQ(run.contents(), run.original);
  for (const std::string& call : run.layer.calls) {
    EXPECT_NE(call, "makeNamelessTemp");
  }
}

TEST(RewriteFailure, AMissingFileIsNeverCreated) {
  ScriptedFileLayer layer;
  EXPECT_EQ(rewriteInChunks(layer, "nothing.txt", kShiftUp, {}, kChunk), RewriteStatus::Failed);
  EXPECT_TRUE(layer.folder.empty());
}

// The sweep takes every unheld temp in the folder, whichever file it was
// made for, and nothing that only looks like one.
struct SweepCase {
  const char* what;
  std::string name;
  bool held;
  bool swept;
};

class StaleTemps : public ::testing::TestWithParam<SweepCase> {};

TEST_P(StaleTemps, AreSweptWhenUnheldAndOfOurPatternOnly) {
  const SweepCase& row = GetParam();
  RewriteRun run(kChunk);
  run.layer.putFile(row.name, {7});
  if (row.held) {
    run.layer.heldByOthers.insert(row.name);
  }
  ASSERT_EQ(run.rewrite(), RewriteStatus::Done);
  EXPECT_EQ(run.layer.folder.count(row.name), row.swept ? 0u : 1u);
  EXPECT_EQ(run.contents(), shifted(run.original));
}

const std::string kPrefix = ".照片.jpg.byteshift-";

INSTANTIATE_TEST_SUITE_P(
    Engine, StaleTemps,
    ::testing::Values(
        SweepCase{"ThisFilesStaleTemp", kPrefix + "aaaaaaaaaa.tmp", false, true},
        SweepCase{"ThisFilesLiveTemp", kPrefix + "bbbbbbbbbb.tmp", true, false},
        SweepCase{"AnotherFilesStaleTemp", ".其他.jpg.byteshift-cccccccccc.tmp", false, true},
        SweepCase{"AnotherFilesLiveTemp", ".其他.jpg.byteshift-dddddddddd.tmp", true, false},
        SweepCase{"ACutNamesStaleTemp", "..byteshift-eeeeeeeeee.tmp", false, true},
        SweepCase{"EarlierVersionsUpperCase", ".x.byteshift-Ab3dEfGhIJ.tmp", false, true},
        SweepCase{"NameWithTheMarkerInside", ".a.byteshift-b.byteshift-0123456789.tmp", false,
                  true},
        SweepCase{"OneLetterShort", ".x.byteshift-aaaaaaaaa.tmp", false, false},
        SweepCase{"OneLetterLong", ".x.byteshift-aaaaaaaaaaa.tmp", false, false},
        SweepCase{"NotALetter", ".x.byteshift-aaaaaaaaa-.tmp", false, false},
        SweepCase{"NoLeadingDot", "x.byteshift-aaaaaaaaaa.tmp", false, false},
        SweepCase{"NothingBeforeTheMarker", ".byteshift-aaaaaaaaaa.tmp", false, false},
        SweepCase{"OtherEnding", ".x.byteshift-aaaaaaaaaa.txt", false, false},
        SweepCase{"OtherMarker", ".x.byteshifts-aaaaaaaaa.tmp", false, false},
        SweepCase{"AnotherProgramsTemp", ".x.jpg.tmp", false, false},
        SweepCase{"AUsersFile", "x.byteshift.tmp", false, false},
        SweepCase{"AnEarlierVersionsBackup", ".x.byteshift-aaaaaaaaaa-1a.orig", false, false}),
    [](const ::testing::TestParamInfo<SweepCase>& row) { return std::string(row.param.what); });

TEST(StaleTempsSweep, IsDoneByTheSettingsWriteToo) {
  ScriptedFileLayer layer;
  const std::string stale = ".其他.jpg.byteshift-cccccccccc.tmp";
  layer.putFile(stale, {7});
  ASSERT_TRUE(files::writeWholeFile(layer, pathOfName("配置.ini"), everyByte(5)));
  EXPECT_EQ(layer.folder.count(stale), 0u);
}

// A file with more than one name is rewritten where it is (tests in
// in_place_rewrite_test.cpp).
constexpr std::uint64_t kTwoNames = 2;

// How far the platform keeps other programs off the file. The rename path
// goes on where it keeps no one off; the in-place path does not, since a
// writer's bytes would land in a file being rewritten around them.
struct KeptOffCase {
  const char* name;
  std::uint64_t links;
  files::OthersKept source;   // what keeping others off the source answers
  files::OthersKept inPlace;  // and off the file open in place
  RewriteStatus status;
};

void PrintTo(const KeptOffCase& row, std::ostream* out) { *out << row.name; }

class KeptOff : public ::testing::TestWithParam<KeptOffCase> {};

TEST_P(KeptOff, GoesOnOnlyWhereItMay) {
  const KeptOffCase& row = GetParam();
  RewriteRun run(2 * kChunk + 1, row.links);
  run.layer.othersKept = row.source;
  run.layer.before("keepOthersOffInPlace", [&] { run.layer.othersKept = row.inPlace; });
  EXPECT_EQ(run.rewrite(), row.status);
  EXPECT_EQ(run.contents(),
            row.status == RewriteStatus::Done ? shifted(run.original) : run.original);
  EXPECT_EQ(run.names(), std::vector<std::string>{kName});
  run.expectNoTemp();
  EXPECT_EQ(run.layer.liveHolds(), 0) << "a hold outlived the command";
}

using files::OthersKept;

INSTANTIATE_TEST_SUITE_P(
    Engine, KeptOff,
    ::testing::Values(
        KeptOffCase{"OneNameKept", 1, OthersKept::Out, OthersKept::Out, RewriteStatus::Done},
        KeptOffCase{"OneNameInUse", 1, OthersKept::InUse, OthersKept::Out, RewriteStatus::Failed},
        KeptOffCase{"OneNameUnsupported", 1, OthersKept::Unsupported, OthersKept::Out,
                    RewriteStatus::Done},
        KeptOffCase{"OneNameFailed", 1, OthersKept::Failed, OthersKept::Out, RewriteStatus::Failed},
        // In place, only the file open to be written is asked: a hold on it
        // keeps out every other opener, writers included.
        KeptOffCase{"TwoNamesKept", kTwoNames, OthersKept::InUse, OthersKept::Out,
                    RewriteStatus::Done},
        KeptOffCase{"TwoNamesInUse", kTwoNames, OthersKept::Out, OthersKept::InUse,
                    RewriteStatus::Failed},
        KeptOffCase{"TwoNamesUnsupported", kTwoNames, OthersKept::Out, OthersKept::Unsupported,
                    RewriteStatus::Failed},
        KeptOffCase{"TwoNamesFailed", kTwoNames, OthersKept::Out, OthersKept::Failed,
                    RewriteStatus::Failed}),
    [](const ::testing::TestParamInfo<KeptOffCase>& row) { return std::string(row.param.name); });

// Others are kept off from the source's opening through the rename, and
// from before the first write in place to the end of the undo; the in-place
// path takes no hold on its source, which would keep this command out too.
// Each chunk is followed by a look at the hold.
TEST(KeptOffTheFile, FromTheOpeningToTheEndOfEitherPath) {
  RewriteRun renamed(3 * kChunk);
  renamed.layer.before("install", [&] { EXPECT_EQ(renamed.layer.liveHolds(), 1); });
  ASSERT_EQ(renamed.rewrite(), RewriteStatus::Done);
  const std::vector<std::string>& calls = renamed.layer.calls;
  const auto opened = std::find(calls.begin(), calls.end(), "openSource");
  ASSERT_LT(opened + 1, calls.end());
  EXPECT_EQ(*(opened + 1), "keepOthersOff") << "the first call after the source's opening";
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "stillOursAlone"), 3 + 1);

  RewriteRun linked(3 * kChunk, kTwoNames);
  linked.layer.before("openInPlace", [&] { EXPECT_EQ(linked.layer.liveHolds(), 0); });
  linked.layer.before("writeAt", [&] { EXPECT_EQ(linked.layer.liveHolds(), 1); });
  // A cancel after the second chunk: the undo too is under the hold, to the
  // journal's removal.
  linked.answer = [](std::size_t report) { return report != 2; };
  bool undone = false;
  linked.layer.before("removeJournal", [&] {
    EXPECT_EQ(linked.layer.liveHolds(), 1);
    undone = true;
  });
  EXPECT_EQ(linked.rewrite(), RewriteStatus::Cancelled);
  EXPECT_TRUE(undone);
  EXPECT_EQ(linked.contents(), linked.original);
  EXPECT_EQ(linked.layer.liveHolds(), 0);
  const std::vector<std::string>& steps = linked.layer.calls;
  const auto at = [&](const char* call) {
    return std::find(steps.begin(), steps.end(), call) - steps.begin();
  };
  EXPECT_LT(at("keepOthersOffInPlace"), at("readAt"));
  EXPECT_LT(at("openInPlace"), at("keepOthersOffInPlace"));
}

TEST(TempNames, FitTheLimitWithoutSplittingACharacter) {
  const std::string name = "照片照片.jpg";  // three bytes a character
  // ".", the name, ".byteshift-", ten letters, ".tmp"
  const std::size_t whole = 1 + name.size() + 11 + 10 + 4;
  EXPECT_EQ(files::tempNamePrefix(name, whole), "." + name + ".byteshift-");
  EXPECT_EQ(files::tempNamePrefix(name, whole - 5), ".照片照.byteshift-");
  EXPECT_EQ(files::tempNamePrefix(name, 26), "..byteshift-");
  EXPECT_EQ(files::tempNamePrefix(name, 25), std::nullopt);
  std::array<std::uint8_t, files::kTempRandomLength> random{};
  random.fill(35);
  const std::string temp = files::tempName(".a.byteshift-", random);
  EXPECT_EQ(temp, ".a.byteshift-zzzzzzzzzz.tmp");
  EXPECT_TRUE(files::isTempName(temp, ".a.byteshift-"));
  EXPECT_FALSE(files::isTempName(".a.byteshift-zzzzzzzzz.tmp", ".a.byteshift-"));
  EXPECT_FALSE(files::isTempName(".ab.byteshift-zzzzzzzzzz.tmp", ".a.byteshift-"));
  EXPECT_TRUE(files::isAnyTempName(temp));
}

TEST(WholeFile, ReadsAllOrTellsWhy) {
  ScriptedFileLayer layer;
  layer.putFile("配置.ini", everyByte(40));
  layer.putFile("empty", {});
  const ReadResult read = files::readWholeFile(layer, pathOfName("配置.ini"));
  EXPECT_EQ(read.status, ReadStatus::Complete);
  EXPECT_EQ(read.bytes, everyByte(40));
  EXPECT_EQ(files::readWholeFile(layer, pathOfName("empty")).status, ReadStatus::Complete);
  EXPECT_EQ(files::readWholeFile(layer, pathOfName("absent")).status, ReadStatus::Missing);
}

TEST(WholeFile, AFileThatGrowsOrShrinksWhileReadIsNotReadWhole) {
  for (const std::size_t size : {std::size_t{39}, std::size_t{41}}) {
    SCOPED_TRACE("to " + std::to_string(size));
    ScriptedFileLayer layer;
    layer.putFile("配置.ini", everyByte(40));
    layer.before("read", [&] { layer.resize("配置.ini", size); });
    const ReadResult read = files::readWholeFile(layer, pathOfName("配置.ini"));
    EXPECT_EQ(read.status, ReadStatus::Failed);
    EXPECT_TRUE(read.bytes.empty());
  }
}

TEST(WholeFile, WriteCreatesOrReplacesAndAFailureAtAnyCallLeavesTheOld) {
  const Bytes old = everyByte(10);
  const Bytes next = everyByte(30);
  ScriptedFileLayer created;
  ASSERT_TRUE(files::writeWholeFile(created, pathOfName("配置.ini"), next));
  EXPECT_EQ(created.folder.at("配置.ini").bytes, next);

  ScriptedFileLayer reference;
  reference.putFile("配置.ini", old);
  ASSERT_TRUE(files::writeWholeFile(reference, pathOfName("配置.ini"), next));
  EXPECT_EQ(reference.folder.at("配置.ini").bytes, next);
  EXPECT_TRUE(reference.tempNames().empty());
  for (std::size_t n = 1; n <= reference.calls.size(); ++n) {
    const std::string& call = reference.calls[n - 1];
    SCOPED_TRACE("call " + std::to_string(n) + ": " + call);
    ScriptedFileLayer layer;
    layer.putFile("配置.ini", old);
    layer.failNthCall = n;
    const bool written = files::writeWholeFile(layer, pathOfName("配置.ini"), next);
    EXPECT_EQ(layer.folder.at("配置.ini").bytes, written ? next : old);
    EXPECT_EQ(written, call == "fillRandom" || call == "longestTempName" || call == "namesBeside" ||
                           call == "removeIfStale");
    EXPECT_TRUE(layer.tempNames().empty());
    EXPECT_EQ(layer.liveTemps(), 0);
  }
  EXPECT_FALSE(files::writeWholeFile(reference, "", next));
}

TEST(LayeredServices, AskTheLayerWhatIsARegularFileAndWhichFolderToEnter) {
  ScriptedFileLayer layer;
  layer.putFile(kName, everyByte(4));
  layer.subfolders = {"photos", "other"};
  files::LayeredFileServices services(layer);
  EXPECT_TRUE(services.isRegularFile(pathOfName(kName)));
  EXPECT_FALSE(services.isRegularFile(pathOfName("photos")));
  EXPECT_FALSE(services.isRegularFile(pathOfName("absent")));

  EXPECT_FALSE(services.enterFolder(pathOfName("absent")));
  EXPECT_EQ(services.currentDirectory(), std::filesystem::path("scripted"));
  EXPECT_TRUE(services.enterFolder(pathOfName("photos")));
  EXPECT_EQ(services.currentDirectory(), pathOfName("photos"));

  // A failing call says no and changes nothing.
  layer.failNthCall = layer.calls.size() + 1;
  EXPECT_FALSE(services.isRegularFile(pathOfName(kName)));
  layer.failNthCall = layer.calls.size() + 1;
  EXPECT_FALSE(services.enterFolder(pathOfName("other")));
  EXPECT_EQ(services.currentDirectory(), pathOfName("photos"));
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"isRegularFile", "isRegularFile",
                                                   "isRegularFile", "enterFolder", "enterFolder",
                                                   "isRegularFile", "enterFolder"}));
}

}  // namespace
}  // namespace byteshift
