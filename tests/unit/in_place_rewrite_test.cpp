#include "files/in_place_rewrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/rewrite_engine.h"
#include "files/rewrite_journal.h"
#include "scripted_file_layer.h"

namespace byteshift {
namespace {

using files::rewriteInChunks;
using testing::pathOfName;
using testing::ScriptedFileLayer;

constexpr std::size_t kChunk = 16;
constexpr std::uint8_t kShift = 3;
constexpr std::uint64_t kTwoNames = 2;
const std::string kName = "照片.jpg";
const std::string kOther = "其他.jpg";

void addTo(std::span<std::uint8_t> bytes, std::uint8_t amount) {
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(byte + amount);
  }
}

const ChunkTransform kAdd = ChunkTransform::addition(kShift, &addTo);

Bytes everyByte(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  }
  return bytes;
}

Bytes shifted(Bytes bytes, std::uint8_t amount = kShift) {
  addTo(bytes, amount);
  return bytes;
}

// The two ways a file with one name comes to be rewritten in place too.
enum class Why { TwoNames, NoRoomForACopy };

std::string whyName(Why why) { return why == Why::TwoNames ? "TwoNames" : "NoRoomForACopy"; }

// An in-place rewrite of kName in a folder that holds it, and what it
// reported.
struct InPlaceRun {
  ScriptedFileLayer layer;
  Bytes original;
  std::vector<std::uint64_t> reports;
  std::function<bool(std::size_t report)> answer = [](std::size_t) { return true; };
  std::size_t chunk = kChunk;

  InPlaceRun(std::size_t size, Why why) : original(everyByte(size)) {
    layer.putFile(kName, original, why == Why::TwoNames ? kTwoNames : 1);
    layer.putFile(kOther, everyByte(5));
    if (why == Why::NoRoomForACopy) {
      layer.freeSpaceBytes = size == 0 ? 0 : size - 1;
    }
  }

  RewriteStatus rewrite(const ChunkTransform& transform = kAdd) {
    return rewriteInChunks(
        layer, pathOfName(kName), transform,
        [this](std::uint64_t done, std::uint64_t) {
          reports.push_back(done);
          return answer(reports.size());
        },
        chunk);
  }

  // The next command, on another file: it finishes what a dead one left.
  RewriteStatus nextCommand() {
    layer.freeSpaceBytes = std::uint64_t{1} << 40;
    return rewriteInChunks(layer, pathOfName(kOther), kAdd, {}, kChunk);
  }

  const Bytes& contents() const { return layer.folder.at(kName).bytes; }
  std::uint64_t index() const { return layer.folder.at(kName).index; }
  void expectNothingLeft() const {
    EXPECT_TRUE(layer.journals.empty());
    EXPECT_TRUE(layer.tempNames().empty());
    EXPECT_EQ(layer.liveTemps(), 0);
  }
};

class InPlaceSizes : public ::testing::TestWithParam<std::tuple<Why, std::size_t>> {};

TEST_P(InPlaceSizes, StayOneFileWithEveryByteShiftedAndOneReportAChunk) {
  const auto [why, size] = GetParam();
  InPlaceRun run(size, why);
  const std::uint64_t index = run.index();
  ASSERT_EQ(run.rewrite(), RewriteStatus::Done);
  EXPECT_EQ(run.contents(), shifted(run.original));
  run.expectNothingLeft();
  if (why == Why::NoRoomForACopy && size == 0) {
    return;  // an empty file fits anywhere: it is renamed as ever
  }
  EXPECT_EQ(run.index(), index) << "the same file, not a new one";
  EXPECT_EQ(std::count(run.layer.calls.begin(), run.layer.calls.end(), "install"), 0);
  const std::size_t chunks = (size + kChunk - 1) / kChunk;
  ASSERT_EQ(run.reports.size(), std::max<std::size_t>(chunks, 1));
  EXPECT_TRUE(std::is_sorted(run.reports.begin(), run.reports.end()));
  EXPECT_EQ(run.reports.back(), size);
}

INSTANTIATE_TEST_SUITE_P(Engine, InPlaceSizes,
                         ::testing::Combine(::testing::Values(Why::TwoNames, Why::NoRoomForACopy),
                                            ::testing::Values(0, 1, kChunk, kChunk + 1,
                                                              3 * kChunk + 5)),
                         [](const auto& row) {
                           return whyName(std::get<0>(row.param)) + "_" +
                                  std::to_string(std::get<1>(row.param));
                         });

// Each chunk's step is synced into the journal before the chunk is written.
// The chunk is synced once the next one has been read and made, before the
// next step is journaled, so the disk writes it back meanwhile; the last
// one before the journal goes.
TEST(InPlaceRewrite, EveryWriteFollowsASyncedStepAndIsSyncedBeforeTheNext) {
  InPlaceRun run(3 * kChunk + 1, Why::TwoNames);
  ASSERT_EQ(run.rewrite(), RewriteStatus::Done);
  std::vector<std::string> pattern;
  for (const std::string& call : run.layer.calls) {
    if (call == "readAt" || call == "writeJournal" || call == "syncJournal" || call == "writeAt" ||
        call == "syncInPlace" || call == "removeJournal") {
      if (pattern.empty() || pattern.back() != call) {
        pattern.push_back(call);
      }
    }
  }
  std::vector<std::string> expected = {"writeJournal", "syncJournal"};  // the header
  for (int chunk = 0; chunk < 4; ++chunk) {
    expected.push_back("readAt");
    if (chunk > 0) {
      expected.push_back("syncInPlace");
    }
    expected.insert(expected.end(), {"writeJournal", "syncJournal", "writeAt"});
  }
  expected.insert(expected.end(), {"syncInPlace", "removeJournal"});
  EXPECT_EQ(pattern, expected);
  const auto at = [&](const char* call) {
    return std::find(run.layer.calls.begin(), run.layer.calls.end(), call) -
           run.layer.calls.begin();
  };
  EXPECT_LT(at("close"), at("openInPlace")) << "the source is closed before the file is opened";
}

TEST(InPlaceRewrite, ACancelAtEveryReportLeavesTheFileAsItWasAndNoJournal) {
  constexpr std::size_t kChunks = 3;
  for (const Why why : {Why::TwoNames, Why::NoRoomForACopy}) {
    for (std::size_t at = 1; at <= kChunks; ++at) {
      SCOPED_TRACE(whyName(why) + ", cancelled at report " + std::to_string(at));
      InPlaceRun run(kChunks * kChunk, why);
      run.answer = [at](std::size_t report) { return report < at; };
      EXPECT_EQ(run.rewrite(), RewriteStatus::Cancelled);
      EXPECT_EQ(run.contents(), run.original);
      run.expectNothingLeft();
    }
  }
}

TEST(InPlaceRewrite, AnOpaqueTransformIsRefusedBeforeAnyWrite) {
  InPlaceRun run(2 * kChunk, Why::TwoNames);
  const ChunkTransform opaque = [](std::span<std::uint8_t> chunk) { addTo(chunk, 1); };
  EXPECT_EQ(run.rewrite(opaque), RewriteStatus::Failed);
  EXPECT_EQ(run.contents(), run.original);
  EXPECT_EQ(std::count(run.layer.calls.begin(), run.layer.calls.end(), "writeAt"), 0);
  run.expectNothingLeft();
}

// A name of any length the platform takes: the journal's name never holds it.
TEST(InPlaceRewrite, ALongNameIsRewritten) {
  ScriptedFileLayer layer;
  const std::string name(255, 'n');
  layer.putFile(name, everyByte(2 * kChunk), kTwoNames);
  ASSERT_EQ(rewriteInChunks(layer, pathOfName(name), kAdd, {}, kChunk), RewriteStatus::Done);
  EXPECT_EQ(layer.folder.at(name).bytes, shifted(everyByte(2 * kChunk)));
  EXPECT_TRUE(layer.journals.empty());
}

// Each call of the layer in turn fails. The file is then all old, or all
// new when the command says so; if a failure left it mixed, the journal is
// there and the next command puts it back.
TEST(InPlaceRewrite, AFailureAtEveryCallLeavesTheFileOldOrNewOnceTheNextCommandHasRun) {
  for (const Why why : {Why::TwoNames, Why::NoRoomForACopy}) {
    InPlaceRun reference(2 * kChunk + 1, why);
    ASSERT_EQ(reference.rewrite(), RewriteStatus::Done);
    for (std::size_t n = 1; n <= reference.layer.calls.size(); ++n) {
      SCOPED_TRACE(whyName(why) + ", call " + std::to_string(n) + ": " +
                   reference.layer.calls[n - 1]);
      InPlaceRun run(2 * kChunk + 1, why);
      run.layer.failNthCall = n;
      const RewriteStatus status = run.rewrite();
      run.layer.failNthCall.reset();
      ASSERT_EQ(run.nextCommand(), RewriteStatus::Done);
      EXPECT_EQ(run.contents(),
                status == RewriteStatus::Done ? shifted(run.original) : run.original);
      run.expectNothingLeft();
    }
  }
}

// A kill keeps what was written; a power cut keeps only what was synced.
enum class Stop { Kill, PowerCut };

// The rewrite stopped after each of its calls in turn, by a kill or a power
// cut; then the next command, on another file in the folder. The file is
// wholly old, or wholly new once the rewrite had said it was done, still
// one file, and nothing is left beside it.
void expectEveryStopRecovers(Why why, Stop stop, std::size_t size) {
  InPlaceRun reference(size, why);
  ASSERT_EQ(reference.rewrite(), RewriteStatus::Done);
  std::size_t mixed = 0;
  for (std::size_t n = 1; n <= reference.layer.calls.size(); ++n) {
    SCOPED_TRACE(whyName(why) + ", stopped after call " + std::to_string(n) + ": " +
                 reference.layer.calls[n - 1]);
    InPlaceRun run(size, why);
    const std::uint64_t index = run.index();
    run.layer.cutAfterCall = n;
    const RewriteStatus status = run.rewrite();
    if (stop == Stop::PowerCut) {
      run.layer.powerCut();
    } else {
      run.layer.cutAfterCall.reset();
    }
    if (run.contents() != run.original && run.contents() != shifted(run.original)) {
      ++mixed;
    }
    ASSERT_EQ(run.nextCommand(), RewriteStatus::Done);
    const bool done = status == RewriteStatus::Done;
    if (done) {
      EXPECT_EQ(run.contents(), shifted(run.original)) << "a success is never undone";
    } else {
      EXPECT_TRUE(run.contents() == run.original || run.contents() == shifted(run.original));
    }
    EXPECT_EQ(run.index(), index);
    EXPECT_EQ(run.layer.folder.at(kOther).bytes, shifted(everyByte(5)));
    run.expectNothingLeft();
  }
  EXPECT_GT(mixed, 0u) << "some stops must have left the file half rewritten";
}

// Chunks of two sectors, so that a cut can tear one.
TEST(InPlaceRewrite, APowerCutThatTearsSectorsAfterEveryCallIsUndoneByTheNextCommand) {
  constexpr std::size_t kTwoSectors = 2 * files::kJournalSector;
  constexpr std::size_t kSize = 3 * kTwoSectors + 100;
  for (const Why why : {Why::TwoNames, Why::NoRoomForACopy}) {
    InPlaceRun reference(kSize, why);
    reference.chunk = kTwoSectors;
    ASSERT_EQ(reference.rewrite(), RewriteStatus::Done);
    std::size_t torn = 0;
    for (std::size_t n = 1; n <= reference.layer.calls.size(); ++n) {
      SCOPED_TRACE(whyName(why) + ", torn after call " + std::to_string(n) + ": " +
                   reference.layer.calls[n - 1]);
      InPlaceRun run(kSize, why);
      run.chunk = kTwoSectors;
      run.layer.cutAfterCall = n;
      const RewriteStatus status = run.rewrite();
      run.layer.tearSectors = files::kJournalSector;
      run.layer.powerCut();
      const Bytes& now = run.contents();
      if (now != run.original && now != shifted(run.original)) {
        ++torn;
      }
      ASSERT_EQ(run.nextCommand(), RewriteStatus::Done);
      EXPECT_EQ(run.contents(),
                status == RewriteStatus::Done ? shifted(run.original) : run.original);
      run.expectNothingLeft();
    }
    EXPECT_GT(torn, 0u);
  }
}

TEST(InPlaceRewrite, AKillAfterEveryCallIsUndoneByTheNextCommand) {
  expectEveryStopRecovers(Why::TwoNames, Stop::Kill, 3 * kChunk + 2);
  expectEveryStopRecovers(Why::NoRoomForACopy, Stop::Kill, 3 * kChunk + 2);
}

TEST(InPlaceRewrite, APowerCutAfterEveryCallIsUndoneByTheNextCommand) {
  expectEveryStopRecovers(Why::TwoNames, Stop::PowerCut, 3 * kChunk + 2);
  expectEveryStopRecovers(Why::NoRoomForACopy, Stop::PowerCut, 3 * kChunk + 2);
}

// The one chunk a power cut may take back is the newest step's: it is
// synced only once the next chunk has been read and made. Cut there, the
// chunks before it are on the disk and the newest step's journal tells how
// to put it back.
TEST(InPlaceRewrite, APowerCutWhileTheNextChunkIsMadeLosesOnlyTheNewestStepsChunk) {
  InPlaceRun run(3 * kChunk, Why::TwoNames);
  // The second chunk written and the third read: cut before the second's
  // sync takes effect.
  run.layer.before(
      "syncInPlace", [&] { run.layer.cutAfterCall = run.layer.calls.size() - 1; }, 2);
  EXPECT_EQ(run.rewrite(), RewriteStatus::Failed);
  const std::vector<std::string>& calls = run.layer.calls;
  ASSERT_EQ(calls[*run.layer.cutAfterCall - 1], "readAt");
  run.layer.powerCut();
  Bytes expected = run.original;
  addTo(std::span(expected).first(kChunk), kShift);
  EXPECT_EQ(run.contents(), expected) << "the first chunk synced, the second's write lost";
  ASSERT_EQ(run.layer.journals.size(), 1u);
  ASSERT_EQ(run.nextCommand(), RewriteStatus::Done);
  EXPECT_EQ(run.contents(), run.original);
  run.expectNothingLeft();
}

// The rename path under the same cuts: the name holds the old file or the
// new one, never a mix, and the next command sweeps the temp.
TEST(RenamePath, APowerCutAfterEveryCallLeavesTheOldFileOrTheNew) {
  for (const bool namelessUnsupported : {false, true}) {
    ScriptedFileLayer reference;
    reference.namelessUnsupported = namelessUnsupported;
    reference.putFile(kName, everyByte(3 * kChunk + 2));
    ASSERT_EQ(rewriteInChunks(reference, pathOfName(kName), kAdd, {}, kChunk), RewriteStatus::Done);
    for (std::size_t n = 1; n <= reference.calls.size(); ++n) {
      SCOPED_TRACE("cut after call " + std::to_string(n) + ": " + reference.calls[n - 1]);
      ScriptedFileLayer layer;
      layer.namelessUnsupported = namelessUnsupported;
      layer.putFile(kName, everyByte(3 * kChunk + 2));
      layer.putFile(kOther, everyByte(5));
      layer.cutAfterCall = n;
      const RewriteStatus status = rewriteInChunks(layer, pathOfName(kName), kAdd, {}, kChunk);
      layer.powerCut();
      const Bytes& now = layer.folder.at(kName).bytes;
      if (status == RewriteStatus::Done) {
        EXPECT_EQ(now, shifted(everyByte(3 * kChunk + 2)));
      } else {
        EXPECT_TRUE(now == everyByte(3 * kChunk + 2) || now == shifted(everyByte(3 * kChunk + 2)));
      }
      ASSERT_EQ(rewriteInChunks(layer, pathOfName(kOther), kAdd, {}, kChunk), RewriteStatus::Done);
      EXPECT_TRUE(layer.tempNames().empty());
    }
  }
}

// A rewrite killed half way, as the next command finds it.
struct DeadRewrite {
  InPlaceRun run{3 * kChunk, Why::TwoNames};
  std::string journal;

  DeadRewrite() {
    // Killed just after the second chunk was written in place.
    run.layer.before(
        "syncInPlace", [&] { run.layer.cutAfterCall = run.layer.calls.size(); }, 2);
    EXPECT_EQ(run.rewrite(), RewriteStatus::Failed);
    run.layer.cutAfterCall.reset();
    EXPECT_EQ(run.layer.journals.size(), 1u);
    journal = run.layer.journals.begin()->first;
    EXPECT_NE(run.contents(), run.original);
    EXPECT_NE(run.contents(), shifted(run.original));
  }
};

// What the next command does with a journal a dead command left, and with
// what only looks like one.
struct FoundJournal {
  const char* what;
  std::function<void(DeadRewrite& dead)> change;
  // Whether the journal is used, and so the file put back.
  bool used;
  // Whether the journal is gone afterwards.
  bool gone;
};

class FoundJournals : public ::testing::TestWithParam<FoundJournal> {};

TEST_P(FoundJournals, AreUsedOnlyWhenTheyAreThisUsersAndTheFileIsAsTheyLeftIt) {
  DeadRewrite dead;
  GetParam().change(dead);
  const Bytes before = dead.run.layer.folder.count(kName) != 0 ? dead.run.contents() : Bytes();
  ASSERT_EQ(dead.run.nextCommand(), RewriteStatus::Done) << "a command on another file goes on";
  if (GetParam().used) {
    EXPECT_EQ(dead.run.contents(), dead.run.original);
  } else if (dead.run.layer.folder.count(kName) != 0) {
    EXPECT_EQ(dead.run.contents(), before) << "a journal that is not used writes nothing";
  }
  EXPECT_EQ(dead.run.layer.journals.count(dead.journal), GetParam().gone ? 0u : 1u);
}

// A power cut in the middle of the next step's write into its slot, which
// holds the step before the last whole one.
void tearTheSlotAfterTheLastStep(DeadRewrite& dead) {
  Bytes& bytes = dead.run.layer.journals.at(dead.journal).bytes;
  const std::optional<std::uint64_t> pathLength = files::journalPathLength(bytes);
  ASSERT_TRUE(pathLength);
  const std::optional<files::JournalHeader> header =
      files::decodeJournalHeader(std::span<const std::uint8_t>(bytes).first(
          static_cast<std::size_t>(files::kJournalHeaderStart + *pathLength + 8)));
  ASSERT_TRUE(header);
  bytes.at(static_cast<std::size_t>(files::journalSlotOffset(*header, 1) + files::kJournalStepHead +
                                    3)) ^= 0xff;
}

INSTANTIATE_TEST_SUITE_P(
    Engine, FoundJournals,
    ::testing::Values(
        FoundJournal{"LeftByADeadCommand", [](DeadRewrite&) {}, true, true},
        FoundJournal{
            "HeldByALivingCommand",
            [](DeadRewrite& dead) { dead.run.layer.journalsHeldByOthers.insert(dead.journal); },
            false, false},
        FoundJournal{
            "NotThisUsers",
            [](DeadRewrite& dead) { dead.run.layer.journals.at(dead.journal).foreign = true; },
            false, false},
        FoundJournal{"FileWrittenSinceByAnotherProgram",
                     [](DeadRewrite& dead) { dead.run.layer.editInPlace(kName, 0, 0xee); }, false,
                     true},
        FoundJournal{"FileOfAnotherSizeSince",
                     [](DeadRewrite& dead) { dead.run.layer.resize(kName, kChunk); }, false, true},
        FoundJournal{
            "NameSavedAnewByAnotherProgram",
            [](DeadRewrite& dead) { dead.run.layer.replaceByOther(kName, everyByte(3 * kChunk)); },
            false, false},
        FoundJournal{"FileGone", [](DeadRewrite& dead) { dead.run.layer.folder.erase(kName); },
                     false, false},
        FoundJournal{"TheSlotAfterTheLastStepTorn", &tearTheSlotAfterTheLastStep, true, true},
        FoundJournal{"HeaderDamaged",
                     [](DeadRewrite& dead) {
                       dead.run.layer.journals.at(dead.journal).bytes.at(20) ^= 0x01;
                     },
                     false, false}),
    [](const ::testing::TestParamInfo<FoundJournal>& row) { return std::string(row.param.what); });

// The dead command's own file again: its journal is used first, and the
// command then does its own work on the old file.
TEST(FoundJournal, TheCommandOnTheSameFileFirstPutsItBack) {
  DeadRewrite dead;
  ASSERT_EQ(dead.run.rewrite(ChunkTransform::addition(5, &addTo)), RewriteStatus::Done);
  EXPECT_EQ(dead.run.contents(), shifted(dead.run.original, 5));
  EXPECT_TRUE(dead.run.layer.journals.empty());
}

// A journal of this very file that cannot be used keeps its command from
// writing anything.
TEST(FoundJournal, AJournalOfTheSameFileThatCannotBeUsedStopsItsCommandQuietly) {
  DeadRewrite dead;
  const Bytes mixed = dead.run.contents();
  dead.run.layer.before("readJournal",
                        [&] { dead.run.layer.failNthCall = dead.run.layer.calls.size(); });
  EXPECT_EQ(dead.run.rewrite(), RewriteStatus::Failed);
  EXPECT_EQ(dead.run.contents(), mixed);
  EXPECT_EQ(dead.run.layer.journals.size(), 1u);
}

// A journal of this very file that may not be used (a living command's,
// another user's) is never used, and its file is left alone while it is
// there.
TEST(FoundJournal, OneThatMayNotBeUsedKeepsACommandOnItsFileFromWriting) {
  for (const bool foreign : {false, true}) {
    SCOPED_TRACE(foreign ? "another user's" : "a living command's");
    DeadRewrite dead;
    const Bytes mixed = dead.run.contents();
    if (foreign) {
      dead.run.layer.journals.at(dead.journal).foreign = true;
    } else {
      dead.run.layer.journalsHeldByOthers.insert(dead.journal);
    }
    const auto before = static_cast<std::ptrdiff_t>(dead.run.layer.calls.size());
    EXPECT_EQ(dead.run.rewrite(), RewriteStatus::Failed);
    EXPECT_EQ(dead.run.contents(), mixed);
    EXPECT_EQ(
        std::count(dead.run.layer.calls.begin() + before, dead.run.layer.calls.end(), "writeAt"),
        0);
    EXPECT_EQ(dead.run.layer.journals.count(dead.journal), 1u);
  }
}

// A journal's parts tell a torn, stale or foreign one from a whole one.
TEST(JournalFormat, EveryPartReadsBackAndAnyChangedByteIsRefused) {
  files::JournalHeader header;
  header.token.fill(9);
  header.volume = 0x0102030405060708u;
  header.index = 77;
  header.size = 1000;
  header.amount = 253;
  header.chunkSize = kChunk;
  header.path = "/家/照片.jpg";
  const Bytes encoded = files::encodeJournalHeader(header);
  ASSERT_EQ(encoded.size(), files::journalHeaderLength(header));
  const std::optional<files::JournalHeader> decoded = files::decodeJournalHeader(encoded);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->token, header.token);
  EXPECT_EQ(decoded->volume, header.volume);
  EXPECT_EQ(decoded->size, header.size);
  EXPECT_EQ(decoded->amount, header.amount);
  EXPECT_EQ(decoded->path, header.path);
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    Bytes changed = encoded;
    changed[i] ^= 0x10;
    EXPECT_FALSE(files::decodeJournalHeader(changed)) << "byte " << i;
  }

  const files::JournalStep step{7, 32, 32, kChunk, 0xabcdef, 0x1234};
  const auto head = files::encodeJournalStep(step, header.token);
  const std::optional<files::JournalStep> back = files::decodeJournalStep(head, header);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->sequence, 7u);
  EXPECT_EQ(back->sumBefore, 0xabcdefu);
  for (std::size_t i = 0; i < head.size(); ++i) {
    auto changed = head;
    changed[i] ^= 0x10;
    EXPECT_FALSE(files::decodeJournalStep(changed, header)) << "byte " << i;
  }
  files::JournalHeader another = header;
  another.token.fill(8);
  EXPECT_FALSE(files::decodeJournalStep(head, another)) << "another journal's step";
  EXPECT_NE(files::journalSlotOffset(header, 1), files::journalSlotOffset(header, 2));
  EXPECT_EQ(files::journalSlotOffset(header, 1), files::journalSlotOffset(header, 3));
}

// The longest path Windows takes, 32,767 UTF-16 units, each of them three
// bytes in UTF-8: the header keeps it whole, and steps begin after it.
TEST(JournalFormat, TheLongestWindowsPathReadsBack) {
  files::JournalHeader header;
  header.chunkSize = kChunk;
  header.path = "C:\\";
  for (std::size_t unit = 3; unit < 32767; ++unit) {
    header.path += "层";
  }
  const Bytes encoded = files::encodeJournalHeader(header);
  EXPECT_EQ(files::journalPathLength(
                std::span<const std::uint8_t>(encoded).first(files::kJournalHeaderStart)),
            header.path.size());
  const std::optional<files::JournalHeader> decoded = files::decodeJournalHeader(encoded);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->path, header.path);
  EXPECT_GE(files::journalSlotOffset(header, 1), encoded.size());
}

TEST(JournalFormat, StepsThatDoNotFitTheirFileAreRefused) {
  files::JournalHeader header;
  header.size = 3 * kChunk + 5;
  header.chunkSize = kChunk;
  struct Row {
    files::JournalStep step;
    bool fits;
  };
  const std::vector<Row> rows = {
      {{1, 0, 0, kChunk, 0, 0}, true},                // forward, first chunk
      {{1, 3 * kChunk, 3 * kChunk, 5, 0, 0}, true},   // forward, the short last chunk
      {{1, 2 * kChunk, kChunk, kChunk, 0, 0}, true},  // back
      {{1, 0, 0, 0, 0, 0}, false},                    // empty
      {{1, 8, 8, kChunk, 0, 0}, false},               // not on a chunk's start
      {{1, 0, 0, kChunk + 1, 0, 0}, false},           // longer than a chunk
      {{1, 3 * kChunk, 3 * kChunk, 6, 0, 0}, false},  // past the end
      {{1, kChunk, 0, kChunk, 0, 0}, true},           // back, the first chunk
      {{1, 2 * kChunk, 0, kChunk, 0, 0}, false},      // neither forward nor back
  };
  for (const Row& row : rows) {
    const auto head = files::encodeJournalStep(row.step, header.token);
    EXPECT_EQ(files::decodeJournalStep(head, header).has_value(), row.fits)
        << row.step.prefix << " " << row.step.at << " " << row.step.length;
  }
}

TEST(JournalFormat, NamesAreShortWhateverTheFile) {
  std::array<std::uint8_t, 10> random{};
  random.fill(35);
  EXPECT_EQ(files::journalName(random), "byteshift-zzzzzzzzzz.journal");
  EXPECT_TRUE(files::isJournalName("byteshift-0123456789.journal"));
  for (const char* notOne : {"byteshift-012345678.journal", "byteshift-0123456789A.journal",
                             "byteshift-012345678A.journal", "byteshift-0123456789.journa",
                             ".byteshift-0123456789.journal", "x.byteshift-0123456789.tmp"}) {
    EXPECT_FALSE(files::isJournalName(notOne)) << notOne;
  }
}

TEST(JournalFormat, SectorChecksTellBytesAndPlacesApart) {
  const Bytes bytes = everyByte(100);
  EXPECT_EQ(files::sectorCheck(0, bytes), files::sectorCheck(0, bytes));
  EXPECT_NE(files::sectorCheck(0, bytes), files::sectorCheck(16, bytes));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    Bytes changed = bytes;
    changed[i] = static_cast<std::uint8_t>(changed[i] + 1);
    EXPECT_NE(files::sectorCheck(0, changed), files::sectorCheck(0, bytes)) << i;
  }
  // A chunk's sectors, the last one short, and their sum.
  const Bytes chunk = everyByte(2 * files::kJournalSector + 7);
  std::vector<std::uint64_t> checks(3);
  const std::uint64_t sum = files::checkSectors(4096, chunk, files::kJournalSector, checks);
  EXPECT_EQ(checks[2], files::sectorCheck(4096 + 2 * files::kJournalSector,
                                          std::span(chunk).subspan(2 * files::kJournalSector)));
  EXPECT_EQ(sum, checks[0] + checks[1] + checks[2]);
  EXPECT_EQ(files::journalSector(16), 16u);
  EXPECT_EQ(files::journalSector(std::uint64_t{4} << 20), files::kJournalSector);
}

}  // namespace
}  // namespace byteshift
