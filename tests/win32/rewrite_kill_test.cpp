#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "files/win32/file_services_win32.h"
#include "held_child.h"
#include "scripted_file_calls.h"
#include "transform/byte_shift.h"
#include "win32_test_files.h"

namespace byteshift::win32 {
namespace {

using testing::Call;
using testing::fileBytes;
using testing::fileIndex;
using testing::fileInformation;
using testing::kTempAccess;
using testing::namesIn;
using testing::putFile;
using testing::ScratchFolder;
using testing::ScriptedFileCalls;

constexpr std::size_t kFileSize = std::size_t{1} << 20;
constexpr std::size_t kChunk = std::size_t{256} << 10;

void addToBytes(std::span<std::uint8_t> bytes, std::uint8_t amount) {
  shiftBytes(bytes, ShiftDirection::Encrypt, amount);
}

// What the child does to every byte.
const ChunkTransform kAddOne = ChunkTransform::addition(1, &addToBytes);

Bytes plusOne(Bytes bytes) {
  addToBytes(bytes, 1);
  return bytes;
}

// One run of the child on a file, held before its file call numbered holdAt
// (0: not held), its journals in that folder, in chunks of chunk bytes. A
// cut other than 0 holds a write in its middle instead (see the child).
class ChildRun : public testing::HeldChild {
 public:
  ChildRun(const std::filesystem::path& file, std::size_t holdAt,
           const std::filesystem::path& journals, std::size_t chunk = kChunk, unsigned long cut = 0)
      : HeldChild(L"byteshift_rewrite_child.exe", L"byteshift-kill-test",
                  [&](const std::wstring& event) {
                    return L"\"" + file.wstring() + L"\" " + std::to_wstring(chunk) + L" " + event +
                           L" " + std::to_wstring(holdAt) + L" \"" + journals.wstring() + L"\" " +
                           std::to_wstring(cut);
                  }) {}
};

// The real calls, with what each delete-on-close mark set, by call number.
class MarkingCalls final : public ScriptedFileCalls {
 public:
  BOOL setFileInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* information,
                          DWORD size) override {
    if (kind == FileDispositionInfo) {
      marks[log.size() + 1] = static_cast<FILE_DISPOSITION_INFO*>(information)->DeleteFile != FALSE;
    }
    return ScriptedFileCalls::setFileInformation(file, kind, information, size);
  }

  std::map<std::size_t, bool> marks;
};

// The calls of a whole rewrite of such a file, made here as the child makes
// them, and where its temp is marked for deletion on close and unmarked:
// once when it is made, then off and on again while its security is copied by
// name, and off for good before the rename.
struct RewriteSteps {
  MarkingCalls calls;
  std::size_t tempCreated = 0;  // numbers of calls, from 1

  // Whether a kill before this call leaves the temp behind.
  bool leavesTemp(std::size_t call) const {
    if (call <= tempCreated) {
      return false;
    }
    bool marked = false;
    for (const auto& [number, mark] : calls.marks) {
      if (number < call) {
        marked = mark;
      }
    }
    return !marked;
  }
};

RewriteSteps stepsOfARewrite(const std::filesystem::path& file,
                             const std::filesystem::path& journals) {
  RewriteSteps steps;
  Win32FileServices files(steps.calls, kChunk, {journals});
  const RewriteStatus status = files.rewriteInChunks(file, kAddOne, {});
  EXPECT_EQ(status, RewriteStatus::Done);
  const std::vector<Call>& log = steps.calls.log;
  for (std::size_t step = 0; step < log.size(); ++step) {
    if (log[step] == Call::Create && steps.calls.access[step] == kTempAccess) {
      steps.tempCreated = step + 1;
    }
  }
  EXPECT_GT(steps.tempCreated, 0u);
  EXPECT_GE(steps.calls.marks.size(), 2u);
  return steps;
}

// Kills the child before each file call of its rewrite in turn. The file is
// its old self after every kill; the temp is there while the child waits
// once it has been made, and the kill deletes it with the child's handles
// unless it was not yet marked (or no longer): the next run removes that one.
TEST(RewriteKill, AtEveryCallTheFileStaysWholeAndTheTempGoesWithTheProcess) {
  const ScratchFolder folder;
  const ScratchFolder journals;
  const std::filesystem::path target = folder / L"victim.bin";
  Bytes current(kFileSize);
  for (std::size_t i = 0; i < current.size(); ++i) {
    current[i] = static_cast<std::uint8_t>(i * 31 + i / 4096);
  }
  putFile(target, current);
  const RewriteSteps steps = stepsOfARewrite(target, journals.path());
  current = plusOne(current);
  ASSERT_EQ(fileBytes(target), current);
  const std::set<std::wstring> onlyTarget{L"victim.bin"};

  int keptTemps = 0;
  for (std::size_t holdAt = 1; holdAt <= steps.calls.log.size(); ++holdAt) {
    SCOPED_TRACE(holdAt);
    ASSERT_EQ(namesIn(folder.path()), onlyTarget);
    const ChildRun run(target, holdAt, journals.path());
    ASSERT_TRUE(run.running());
    ASSERT_TRUE(run.held());
    const bool tempMade = holdAt > steps.tempCreated;
    EXPECT_EQ(namesIn(folder.path()).size(), tempMade ? 2u : 1u);
    run.kill();
    ASSERT_EQ(fileBytes(target), current) << "the file is not its old contents";
    const std::set<std::wstring> left = namesIn(folder.path());
    EXPECT_EQ(left.size(), steps.leavesTemp(holdAt) ? 2u : 1u);
    if (left.size() > 1) {
      ++keptTemps;
      const ChildRun next(target, 0, journals.path());
      ASSERT_TRUE(next.running());
      ASSERT_EQ(next.exitCode(), 0u);
      current = plusOne(current);
      ASSERT_EQ(fileBytes(target), current);
      EXPECT_EQ(namesIn(folder.path()), onlyTarget) << "the next run left the temp";
    }
  }
  int unmarkedCalls = 0;
  for (std::size_t holdAt = 1; holdAt <= steps.calls.log.size(); ++holdAt) {
    unmarkedCalls += steps.leavesTemp(holdAt) ? 1 : 0;
  }
  // Not marked yet, unmarked while its security is copied, before the rename.
  EXPECT_EQ(keptTemps, unmarkedCalls);
  EXPECT_GE(keptTemps, 3);

  const ChildRun last(target, 0, journals.path());
  ASSERT_TRUE(last.running());
  EXPECT_EQ(last.exitCode(), 0u);
  EXPECT_EQ(fileBytes(target), plusOne(current));
  EXPECT_EQ(namesIn(folder.path()), onlyTarget);
  EXPECT_TRUE(namesIn(journals.path()).empty());
}

// A file with two names, one here and one in a folder below, rewritten in
// place by the child in chunks of chunk bytes, with another file beside it.
class LinkedFile {
 public:
  explicit LinkedFile(std::size_t size = 2 * kChunk + 1000, std::size_t chunkSize = kChunk)
      : chunk(chunkSize) {
    std::filesystem::create_directory(folder / L"album");
    current.resize(size);
    for (std::size_t i = 0; i < current.size(); ++i) {
      current[i] = static_cast<std::uint8_t>(i * 13 + i / 512);
    }
    putFile(target, current);
    linked = CreateHardLinkW(elsewhere.c_str(), target.c_str(), nullptr) != FALSE;
    const std::optional<BY_HANDLE_FILE_INFORMATION> information = fileInformation(target);
    index = information ? fileIndex(*information) : 0;
    otherBytes.assign(1000, 7);
    putFile(other, otherBytes);
  }

  bool mixed() const {
    const Bytes now = fileBytes(target);
    return now != current && now != plusOne(current);
  }
  bool journalLeft() const { return !namesIn(journals.path()).empty(); }

  // The next command: on the file through one of its names, or on the
  // other file. Any command first finishes what a dead one left, so that
  // the file is whole again, and wholly old if a journal was left.
  enum class Next { ThisName, OtherName, OtherFile };
  void runNextCommandAndCheck(Next next) {
    const bool journal = journalLeft();
    const Bytes killed = fileBytes(target);
    FileCalls calls;
    Win32FileServices files(calls, chunk, {journals.path()});
    const std::filesystem::path path = next == Next::ThisName    ? target
                                       : next == Next::OtherName ? elsewhere
                                                                 : other;
    ASSERT_EQ(files.rewriteInChunks(path, kAddOne, {}), RewriteStatus::Done);
    if (next == Next::OtherFile) {
      otherBytes = plusOne(otherBytes);
      ASSERT_EQ(fileBytes(other), otherBytes);
      expectWhole(journal || killed == current ? current : plusOne(current));
    } else {
      expectWhole(plusOne(journal || killed == current ? current : plusOne(current)));
    }
  }

  // Both names hold bytes, one file with two names, and nothing beside them
  // or in the journals' folder.
  void expectWhole(const Bytes& bytes) {
    const Bytes now = fileBytes(target);
    ASSERT_TRUE(now == bytes) << "the file is a mix of old and new, or not what was reported";
    current = now;
    EXPECT_EQ(fileBytes(elsewhere), current);
    const std::optional<BY_HANDLE_FILE_INFORMATION> information = fileInformation(target);
    ASSERT_TRUE(information);
    EXPECT_EQ(fileIndex(*information), index);
    EXPECT_EQ(information->nNumberOfLinks, 2u);
    ASSERT_EQ(namesIn(folder.path()),
              (std::set<std::wstring>{L"album", L"other.bin", L"victim.bin"}));
    ASSERT_EQ(namesIn(folder / L"album"), std::set<std::wstring>{L"elsewhere.bin"});
    ASSERT_TRUE(namesIn(journals.path()).empty());
  }

  const ScratchFolder folder;
  const ScratchFolder journals;
  const std::filesystem::path target = folder / L"victim.bin";
  const std::filesystem::path elsewhere = folder / L"album" / L"elsewhere.bin";
  const std::filesystem::path other = folder / L"other.bin";
  const std::size_t chunk;
  bool linked = false;
  std::uint64_t index = 0;
  Bytes current;
  Bytes otherBytes;
};

// Killed before each file call in turn of its rewrite in place. The next
// command, through this name, the other one or on another file in turn,
// finds the journal and puts the file back before its own work. Then, held
// once its journal is made and once the file is mixed, a second command
// through the other name fails and the first takes effect.
TEST(RewriteKill, ALinkedFileIsWholeAfterAKillAtEveryCallAndTheNextCommand) {
  LinkedFile file;
  if (!file.linked) {
    GTEST_SKIP() << "this file system has no hard links";
  }
  const std::filesystem::path journals = file.journals.path();
  int kills = 0;
  int journalsLeft = 0;
  int mixed = 0;
  std::size_t journaled = 0;  // the first call with the journal made and the file untouched
  std::size_t inPlace = 0;    // the first call where the file is mixed
  bool finished = false;
  for (std::size_t holdAt = 1; holdAt <= 1000 && !finished; ++holdAt) {
    SCOPED_TRACE(holdAt);
    const ChildRun run(file.target, holdAt, journals);
    ASSERT_TRUE(run.running());
    if (!run.held()) {
      ASSERT_EQ(run.exitCode(), 0u);
      finished = true;
    } else {
      if (file.journalLeft() && !file.mixed() && journaled == 0) {
        journaled = holdAt;
      }
      if (file.mixed() && inPlace == 0) {
        inPlace = holdAt;
      }
      run.kill();
      ++kills;
      journalsLeft += file.journalLeft() ? 1 : 0;
      mixed += file.mixed() ? 1 : 0;
      if (file.mixed()) {
        ASSERT_TRUE(file.journalLeft()) << "mixed with no journal to undo it";
      }
    }
    file.runNextCommandAndCheck(static_cast<LinkedFile::Next>(holdAt % 3));
  }
  ASSERT_TRUE(finished);
  std::printf("%d kills, one before each call: %d left a journal, %d of them a mixed file\n", kills,
              journalsLeft, mixed);
  EXPECT_GE(mixed, 2);
  ASSERT_GT(journaled, 0u);
  ASSERT_GT(inPlace, journaled);

  for (const std::size_t holdAt : {journaled, inPlace}) {
    SCOPED_TRACE("the first held at call " + std::to_string(holdAt));
    const Bytes before = file.current;
    const ChildRun first(file.target, holdAt, journals);
    ASSERT_TRUE(first.held());
    const Bytes whileHeld = fileBytes(file.target);
    FileCalls calls;
    Win32FileServices second(calls, kChunk, {journals});
    EXPECT_EQ(second.rewriteInChunks(file.elsewhere, kAddOne, {}), RewriteStatus::Failed);
    EXPECT_EQ(fileBytes(file.target), whileHeld) << "the second command wrote";
    first.goOn();
    EXPECT_EQ(first.exitCode(), 0u);
    file.expectWhole(plusOne(before));
  }
}

// Small chunks, so that a small file takes many steps in place: sixteen and
// a bit, and most calls of a run are the pass's.
constexpr std::size_t kSmallChunk = std::size_t{4} << 10;
constexpr std::size_t kRandomSize = 16 * kSmallChunk + 100;
// About 0.2 s each under Wine.
constexpr int kRandomRounds = 150;

std::uint64_t seedOfThisRun() {
  if (const char* chosen = std::getenv("BYTESHIFT_KILL_SEED")) {
    return std::strtoull(chosen, nullptr, 10);
  }
  return std::random_device{}();
}

// Killed at random moments of its rewrite in place: before a file call drawn
// from those of a whole run, or, when that call is a write, in its middle,
// a random part of its bytes written. The moment is a count of calls, never
// a time, so the machine's speed changes nothing the test sees. After each
// kill the next command runs, in turn through the other name, through the
// same name or on the other file in the folder; after one on the file, one
// on the other file must undo nothing. Then both names are whole, one file
// with two names, and nothing is left beside them or in the journals' folder.
TEST(RewriteKillAtRandom, ALinkedFileIsWholeAfterEachKillAndTheNextCommands) {
  const std::uint64_t seed = seedOfThisRun();
  std::printf("win32 linked kill seed %llu (set BYTESHIFT_KILL_SEED to replay)\n",
              static_cast<unsigned long long>(seed));
  std::mt19937_64 random(seed);
  LinkedFile file(kRandomSize, kSmallChunk);
  if (!file.linked) {
    GTEST_SKIP() << "this file system has no hard links";
  }
  const std::filesystem::path journals = file.journals.path();
  // The calls of a whole run, the same in every run: each starts from a
  // whole file with no journal, and only its bytes differ.
  ScriptedFileCalls whole;
  Win32FileServices counted(whole, kSmallChunk, {journals});
  ASSERT_EQ(counted.rewriteInChunks(file.target, kAddOne, {}), RewriteStatus::Done);
  ASSERT_NO_FATAL_FAILURE(file.expectWhole(plusOne(file.current)));
  const std::vector<Call> calls = whole.log;
  std::uniform_int_distribution<std::size_t> moments(1, calls.size());
  std::uniform_int_distribution<unsigned long> cuts(0, 1ul << 30);

  int kills = 0;
  int inWrites = 0;
  int journalsLeft = 0;
  int mixed = 0;
  for (int round = 0; round < kRandomRounds; ++round) {
    const std::size_t holdAt = moments(random);
    const unsigned long cut = cuts(random);
    SCOPED_TRACE("round " + std::to_string(round) + " of seed " + std::to_string(seed) +
                 ", killed at call " + std::to_string(holdAt) + " of " +
                 std::to_string(calls.size()) + ", cut " + std::to_string(cut));
    const ChildRun run(file.target, holdAt, journals, kSmallChunk, cut);
    ASSERT_TRUE(run.running());
    if (!run.held()) {
      ASSERT_EQ(run.exitCode(), 0u);
    } else {
      run.kill();
      ++kills;
      inWrites += calls[holdAt - 1] == Call::Write ? 1 : 0;
      journalsLeft += file.journalLeft() ? 1 : 0;
      if (file.mixed()) {
        ++mixed;
        ASSERT_TRUE(file.journalLeft()) << "mixed with no journal to undo it";
      }
    }
    const auto next = static_cast<LinkedFile::Next>((round + 1) % 3);
    ASSERT_NO_FATAL_FAILURE(file.runNextCommandAndCheck(next));
    if (next != LinkedFile::Next::OtherFile) {
      ASSERT_NO_FATAL_FAILURE(file.runNextCommandAndCheck(LinkedFile::Next::OtherFile));
    }
  }
  std::printf(
      "%d kills at random among %zu calls, %d of them in a write: %d left a journal, "
      "%d a mixed file\n",
      kills, calls.size(), inWrites, journalsLeft, mixed);
  EXPECT_EQ(kills, kRandomRounds) << "the child made other calls than the counted run";
  EXPECT_GT(mixed, 0);
}

}  // namespace
}  // namespace byteshift::win32
