#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands/file_command.h"
#include "files/rewrite_engine.h"
#include "files/win32/file_services_win32.h"
#include "files/win32/unique_handle.h"
#include "scripted_file_calls.h"
#include "scripted_ui.h"
#include "transform/byte_shift.h"
#include "win32_test_files.h"

namespace byteshift::win32 {
namespace {

using testing::Call;
using testing::fileBytes;
using testing::fileIndex;
using testing::fileInformation;
using testing::mayFailUnnoticed;
using testing::namesIn;
using testing::putFile;
using testing::ScratchFolder;
using testing::ScriptedFileCalls;

constexpr std::uint8_t kShift = 7;
// Small, so that a file of several chunks stays small.
constexpr std::size_t kSmallChunk = 4096;

Bytes patterned(std::size_t size, std::uint32_t seed = 1) {
  Bytes bytes(size);
  std::uint32_t state = seed;
  for (std::uint8_t& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

Bytes shifted(Bytes bytes) {
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(byte + kShift);
  }
  return bytes;
}

void addToBytes(std::span<std::uint8_t> bytes, std::uint8_t amount) {
  shiftBytes(bytes, ShiftDirection::Encrypt, amount);
}

const ChunkTransform kShiftChunk = ChunkTransform::addition(kShift, &addToBytes);

class ChunkedRewriteTest : public ::testing::Test {
 protected:
  RewriteStatus rewrite(Win32FileServices& files, const RewriteProgress& progress = {}) {
    return files.rewriteInChunks(target, kShiftChunk, progress);
  }

  // Nothing but the target in its folder: no temp copy stayed behind.
  void expectOnlyTarget() const {
    EXPECT_EQ(namesIn(folder.path()), std::set<std::wstring>{L"target.bin"});
  }
  void expectUntouched(const Bytes& original) const {
    EXPECT_EQ(fileBytes(target), original);
    expectOnlyTarget();
  }

  ScratchFolder folder;
  std::filesystem::path target = folder / L"target.bin";
  // Empty, but for a rewrite in place.
  ScratchFolder journals;
  ScriptedFileCalls calls;
  Win32FileServices small{calls, kSmallChunk, {journals.path()}};
};

struct SizeCase {
  const char* name;
  std::size_t size;
};

class RewritesFileOfSize : public ChunkedRewriteTest,
                           public ::testing::WithParamInterface<SizeCase> {};

// With the real chunk size, so that the edges are those of the program.
TEST_P(RewritesFileOfSize, ShiftedWholeWithProgressPerChunk) {
  const Bytes original = patterned(GetParam().size);
  putFile(target, original);
  Win32FileServices files;
  std::vector<std::uint64_t> reports;
  const auto progress = [&](std::uint64_t done, std::uint64_t total) {
    EXPECT_EQ(total, original.size());
    reports.push_back(done);
    return true;
  };
  ASSERT_EQ(rewrite(files, progress), RewriteStatus::Done);
  EXPECT_EQ(fileBytes(target), shifted(original));
  expectOnlyTarget();

  std::vector<std::uint64_t> expected;
  for (std::uint64_t done = 0; done < original.size();) {
    done = std::min<std::uint64_t>(done + files::kChunkSize, original.size());
    expected.push_back(done);
  }
  // Once more after the flush, which may take longer than all the chunks.
  expected.push_back(original.size());
  EXPECT_EQ(reports, expected);
}

constexpr std::size_t kChunk = files::kChunkSize;

INSTANTIATE_TEST_SUITE_P(Sizes, RewritesFileOfSize,
                         ::testing::Values(SizeCase{"Empty", 0}, SizeCase{"OneByte", 1},
                                           SizeCase{"ChunkLessOne", kChunk - 1},
                                           SizeCase{"OneChunk", kChunk},
                                           SizeCase{"ChunkAndOne", kChunk + 1},
                                           SizeCase{"SeveralChunks", 3 * kChunk + 12345}),
                         [](const ::testing::TestParamInfo<SizeCase>& row) {
                           return row.param.name;
                         });

TEST_F(ChunkedRewriteTest, CancelAtEveryChunkBoundaryLeavesTheOriginal) {
  const Bytes original = patterned(4 * kSmallChunk + 3);
  putFile(target, original);
  constexpr std::size_t kChunks = 5;
  for (std::size_t cancelAt = 1; cancelAt <= kChunks; ++cancelAt) {
    SCOPED_TRACE(cancelAt);
    std::size_t reports = 0;
    const auto progress = [&](std::uint64_t, std::uint64_t) { return ++reports < cancelAt; };
    EXPECT_EQ(rewrite(small, progress), RewriteStatus::Cancelled);
    EXPECT_EQ(reports, cancelAt);
    expectUntouched(original);
  }
  EXPECT_EQ(rewrite(small), RewriteStatus::Done);
  EXPECT_EQ(fileBytes(target), shifted(original));
}

// The calls of a successful rewrite of a file of that size, with its journals
// in that folder.
ScriptedFileCalls callsOfARewrite(const std::filesystem::path& target, std::size_t size,
                                  const std::filesystem::path& journals) {
  putFile(target, patterned(size));
  ScriptedFileCalls calls;
  Win32FileServices files(calls, kSmallChunk, {journals});
  if (files.rewriteInChunks(target, kShiftChunk, {}) != RewriteStatus::Done) {
    ADD_FAILURE() << "the rewrite without faults failed";
  }
  return calls;
}

std::vector<Call> stepsOfARewrite(const std::filesystem::path& target, std::size_t size,
                                  const std::filesystem::path& journals) {
  return callsOfARewrite(target, size, journals).log;
}

TEST_F(ChunkedRewriteTest, AFailureAtAnyStepLeavesTheOriginalAndNoTemp) {
  const Bytes original = patterned(2 * kSmallChunk + 5, 2);
  const ScriptedFileCalls clean = callsOfARewrite(target, original.size(), journals.path());
  const std::vector<Call>& steps = clean.log;
  ASSERT_GE(steps.size(), 30u);
  for (std::size_t step = 0; step < steps.size(); ++step) {
    SCOPED_TRACE(step + 1);
    putFile(target, original);
    calls = ScriptedFileCalls{};
    calls.failAt = static_cast<int>(step + 1);
    const RewriteStatus status = rewrite(small);
    if (mayFailUnnoticed(clean, step)) {
      EXPECT_EQ(status, RewriteStatus::Done);
      EXPECT_EQ(fileBytes(target), shifted(original));
      expectOnlyTarget();
    } else {
      EXPECT_EQ(status, RewriteStatus::Failed);
      expectUntouched(original);
    }
  }
}

// Without room for a copy the file is rewritten where it is, and stays the
// same file; only a shift that can be undone chunk by chunk is done so.
TEST_F(ChunkedRewriteTest, WithoutRoomForACopyTheFileIsRewrittenWhereItIs) {
  const Bytes original = patterned(3 * kSmallChunk);
  putFile(target, original);
  const std::optional<BY_HANDLE_FILE_INFORMATION> before = fileInformation(target);
  ASSERT_TRUE(before);
  calls.freeSpace = original.size() - 1;
  EXPECT_EQ(small.rewriteInChunks(target, [](std::span<std::uint8_t>) {}, {}),
            RewriteStatus::Failed);
  expectUntouched(original);
  EXPECT_EQ(calls.count(Call::Write), 0);

  ASSERT_EQ(rewrite(small), RewriteStatus::Done);
  EXPECT_EQ(fileBytes(target), shifted(original));
  expectOnlyTarget();
  EXPECT_TRUE(namesIn(journals.path()).empty());
  const std::optional<BY_HANDLE_FILE_INFORMATION> after = fileInformation(target);
  ASSERT_TRUE(after);
  EXPECT_EQ(fileIndex(*after), fileIndex(*before));
  for (std::size_t step = 0; step < calls.log.size(); ++step) {
    EXPECT_FALSE(calls.log[step] == Call::Create && calls.access[step] == testing::kTempAccess)
        << "a temp copy was made";
  }

  calls = ScriptedFileCalls{};
  calls.freeSpace = original.size();
  EXPECT_EQ(rewrite(small), RewriteStatus::Done);
  EXPECT_EQ(fileBytes(target), shifted(shifted(original)));
  const std::optional<BY_HANDLE_FILE_INFORMATION> renamed = fileInformation(target);
  ASSERT_TRUE(renamed);
  EXPECT_NE(fileIndex(*renamed), fileIndex(*before)) << "not replaced by a copy";
}

// Puts bytes at path the way another program saves: a temp file of its own,
// renamed over the target.
void saveByRename(const std::filesystem::path& path, const Bytes& bytes) {
  const std::filesystem::path theirs = path.parent_path() / L"their-save.tmp";
  putFile(theirs, bytes);
  if (MoveFileExW(theirs.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) == FALSE) {
    ADD_FAILURE() << "the other program's save failed: " << GetLastError();
  }
}

void saveInPlace(const std::filesystem::path& path, const Bytes& bytes) {
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (!file.valid() || WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                 &written, nullptr) == FALSE) {
    ADD_FAILURE() << "the other program's save failed: " << GetLastError();
  }
}

// The number (from 1) of the call that opens the path once more, after the
// flush, to see whether it still names the file that was read.
int identityCheckStep(const ScriptedFileCalls& run) {
  const auto flush = std::find(run.log.begin(), run.log.end(), Call::Flush);
  for (auto step = static_cast<std::size_t>(flush - run.log.begin()); step < run.log.size();
       ++step) {
    if (run.log[step] == Call::Create && run.access[step] == FILE_READ_ATTRIBUTES) {
      return static_cast<int>(step) + 1;
    }
  }
  ADD_FAILURE() << "no identity check among the steps";
  return 0;
}

struct RaceCase {
  const char* name;
  // What the other program does to the file.
  std::function<void(const std::filesystem::path&, const Bytes&)> act;
  std::size_t theirSize;
  bool deletes = false;
};

class AnotherProgramJustBeforeTheReplace : public ChunkedRewriteTest,
                                           public ::testing::WithParamInterface<RaceCase> {
 protected:
  const Bytes original = patterned(3 * kSmallChunk + 1);
  const Bytes theirs = patterned(GetParam().theirSize, 9);

  // callsBefore: the calls a command makes before its rewrite starts.
  void arrange(int callsBefore = 0) {
    const int step = identityCheckStep(callsOfARewrite(target, original.size(), journals.path()));
    putFile(target, original);
    calls = ScriptedFileCalls{};
    calls.actAt = callsBefore + step;
    calls.action = [this] { GetParam().act(target, theirs); };
  }
  void expectTheirsKept() const {
    if (!GetParam().deletes) {
      EXPECT_EQ(fileBytes(target), theirs);
      expectOnlyTarget();
    } else {
      EXPECT_TRUE(namesIn(folder.path()).empty()) << "a deleted file came back";
    }
  }
};

TEST_P(AnotherProgramJustBeforeTheReplace, KeepsTheirWorkAndFails) {
  arrange();
  EXPECT_EQ(rewrite(small), RewriteStatus::Failed);
  expectTheirsKept();
}

TEST_P(AnotherProgramJustBeforeTheReplace, ShowsNoNoticeInTheCommand) {
  // The command enters the file's folder before it rewrites the file.
  ScriptedFileCalls entering;
  Win32FileServices(entering, kSmallChunk, {journals.path()}).enterFolder(target.parent_path());
  arrange(static_cast<int>(entering.log.size()));
  byteshift::testing::ScriptedUi ui;
  ui.promptAnswers.push_back("abc");
  ui.fileChoices.push_back(target);
  SecretText lastPassword;
  runFileCommand(ui, small, kEncryptCommand, {lastPassword});
  EXPECT_TRUE(ui.notices.empty());
  expectTheirsKept();
}

void deleteIt(const std::filesystem::path& path, const Bytes&) {
  if (DeleteFileW(path.c_str()) == FALSE) {
    ADD_FAILURE() << "the other program's delete failed: " << GetLastError();
  }
}

// An in-place save of the same size differs only in its time of last write.
INSTANTIATE_TEST_SUITE_P(
    Races, AnotherProgramJustBeforeTheReplace,
    ::testing::Values(RaceCase{"SavesByRename", saveByRename, 2 * kSmallChunk},
                      RaceCase{"SavesByRenameSameSize", saveByRename, 3 * kSmallChunk + 1},
                      RaceCase{"RewritesInPlace", saveInPlace, 5},
                      RaceCase{"RewritesInPlaceSameSize", saveInPlace, 3 * kSmallChunk + 1},
                      RaceCase{"DeletesIt", deleteIt, 0, true}),
    [](const ::testing::TestParamInfo<RaceCase>& row) { return row.param.name; });

TEST_F(ChunkedRewriteTest, NobodyCanWriteRenameOrDeleteTheFileWhileItIsRead) {
  const Bytes original = patterned(3 * kSmallChunk);
  const std::vector<Call> steps = stepsOfARewrite(target, original.size(), journals.path());
  const auto firstRead = std::find(steps.begin(), steps.end(), Call::Read);
  const auto secondRead = std::find(firstRead + 1, steps.end(), Call::Read);
  ASSERT_NE(secondRead, steps.end());
  putFile(target, original);
  const std::filesystem::path other = folder / L"other.bin";
  putFile(other, {1, 2, 3});
  bool tried = false;
  calls.actAt = static_cast<int>(secondRead - steps.begin()) + 1;
  calls.action = [&] {
    tried = true;
    const UniqueHandle writer(CreateFileW(target.c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_FALSE(writer.valid());
    EXPECT_FALSE(DeleteFileW(target.c_str()));
    EXPECT_FALSE(MoveFileExW(other.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
  };
  EXPECT_EQ(rewrite(small), RewriteStatus::Done);
  EXPECT_TRUE(tried);
  EXPECT_EQ(fileBytes(target), shifted(original));
}

class StaleTempTest : public ChunkedRewriteTest {
 protected:
  std::filesystem::path tempNamed(const wchar_t* name) const {
    const std::filesystem::path path = folder / name;
    putFile(path, patterned(100));
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
    return path;
  }
};

TEST_F(StaleTempTest, TheNextCommandRemovesEveryFilesStaleTempsOnly) {
  const Bytes original = patterned(kSmallChunk + 1);
  putFile(target, original);
  tempNamed(L".target.bin.byteshift-0123abcdef.tmp");
  tempNamed(L".target.bin.byteshift-zzzzzzzzzz.tmp");
  tempNamed(L".other.bin.byteshift-0123abcdef.tmp");
  // Names that only look alike.
  const std::set<std::wstring> others{
      L".target.bin.byteshift-notours.tmp", L".target.bin.byteshift-0123abcdef.tmp.keep",
      L".target.bin.byteshift-0123_bcdef.tmp", L"target.bin.byteshift-0123abcdef.tmp"};
  for (const std::wstring& name : others) {
    tempNamed(name.c_str());
  }
  ASSERT_EQ(rewrite(small), RewriteStatus::Done);
  std::set<std::wstring> expected = others;
  expected.insert(L"target.bin");
  EXPECT_EQ(namesIn(folder.path()), expected);
  EXPECT_EQ(fileBytes(target), shifted(original));
}

// The settings file's whole-file write leaves its copies in the same shape.
TEST_F(StaleTempTest, AWholeFileWriteRemovesThatFilesStaleTempsToo) {
  putFile(target, patterned(10));
  tempNamed(L".target.bin.byteshift-0123abcdef.tmp");
  const Bytes replacement = patterned(20, 2);
  ASSERT_TRUE(small.writeWholeFile(target, replacement));
  expectOnlyTarget();
  EXPECT_EQ(fileBytes(target), replacement);
}

TEST_F(StaleTempTest, ALiveWritersTempIsLeftAlone) {
  const Bytes original = patterned(kSmallChunk + 1);
  putFile(target, original);
  const std::filesystem::path live = tempNamed(L".target.bin.byteshift-0000c0ffee.tmp");
  {
    // Held the way a running byteshift holds its copy: no sharing at all.
    const UniqueHandle writer(CreateFileW(live.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer.valid());
    ASSERT_EQ(rewrite(small), RewriteStatus::Done);
    EXPECT_EQ(namesIn(folder.path()),
              (std::set<std::wstring>{L"target.bin", L".target.bin.byteshift-0000c0ffee.tmp"}));
  }
  EXPECT_EQ(calls.count(Call::Delete), 1) << "retried";
  EXPECT_EQ(rewrite(small), RewriteStatus::Done);
  expectOnlyTarget();
}

// Where ".<name>.byteshift-<random>.tmp" would pass the 255 units one name
// may take, the target's name is cut so that the temp's name takes exactly
// that, and stale copies of that shape are removed too.
TEST_F(StaleTempTest, ANameTooLongForTheFullTempNameIsCut) {
  const std::wstring deep = folder.path().wstring();
  // The full temp name would take 26 more characters than the file's own.
  const std::wstring name(250, L'n');
  const std::filesystem::path file = deep + L"\\" + name;
  const std::wstring prefix = L"." + name.substr(0, 255 - 26) + L".byteshift-";
  const std::filesystem::path stale = std::filesystem::path(deep) / (prefix + L"0badf00d00.tmp");
  const Bytes original = patterned(2 * kSmallChunk + 1);
  putFile(file, original);
  putFile(stale, patterned(10));
  std::wstring tempSeen;
  const std::vector<Call> steps = [&] {
    ScriptedFileCalls dryRun;
    Win32FileServices files(dryRun, kSmallChunk, {journals.path()});
    EXPECT_EQ(files.rewriteInChunks(file, kShiftChunk, {}), RewriteStatus::Done);
    return dryRun.log;
  }();
  EXPECT_EQ(namesIn(deep), std::set<std::wstring>{name});
  putFile(file, original);
  putFile(stale, patterned(10));
  calls.actAt =
      static_cast<int>(std::find(steps.begin(), steps.end(), Call::Write) - steps.begin()) + 1;
  calls.action = [&] {
    for (const std::wstring& seen : namesIn(deep)) {
      if (seen != name) {
        tempSeen = seen;
      }
    }
  };
  ASSERT_EQ(small.rewriteInChunks(file, kShiftChunk, {}), RewriteStatus::Done);
  EXPECT_EQ(fileBytes(file), shifted(original));
  EXPECT_EQ(namesIn(deep), std::set<std::wstring>{name});
  EXPECT_TRUE(tempSeen.starts_with(prefix)) << "the copy was named " << tempSeen.size();
  EXPECT_EQ(tempSeen.size(), 255u);
}

TEST_F(ChunkedRewriteTest, TheTempCopyIsNamedForTheTargetHiddenAndUnsharedWhileWritten) {
  const Bytes original = patterned(2 * kSmallChunk);
  const std::vector<Call> steps = stepsOfARewrite(target, original.size(), journals.path());
  const auto firstWrite = std::find(steps.begin(), steps.end(), Call::Write);
  const auto secondWrite = std::find(firstWrite + 1, steps.end(), Call::Write);
  ASSERT_NE(secondWrite, steps.end());
  putFile(target, original);
  std::vector<std::wstring> seen;
  bool deletedWhileOpen = true;
  calls.actAt = static_cast<int>(secondWrite - steps.begin()) + 1;
  calls.action = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      const std::wstring name = entry.path().filename().wstring();
      if (name == L"target.bin") {
        continue;
      }
      seen.push_back(name);
      EXPECT_NE(GetFileAttributesW(entry.path().c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
      const UniqueHandle reader(CreateFileW(entry.path().c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                            nullptr));
      EXPECT_FALSE(reader.valid());
      deletedWhileOpen = DeleteFileW(entry.path().c_str()) != FALSE;
    }
  };
  ASSERT_EQ(rewrite(small), RewriteStatus::Done);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].starts_with(L".target.bin.byteshift-"));
  EXPECT_TRUE(seen[0].ends_with(L".tmp"));
  EXPECT_FALSE(deletedWhileOpen);
  EXPECT_EQ(fileBytes(target), shifted(original));
}

struct RefusalCase {
  const char* name;
  DWORD access;  // of another program's handle; 0 for none
  DWORD share;
  DWORD attributes;
};

class Refuses : public ChunkedRewriteTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refuses, WithTheFileUntouched) {
  const Bytes original = patterned(kSmallChunk + 9);
  putFile(target, original);
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), GetParam().attributes));
  {
    UniqueHandle holder;
    if (GetParam().access != 0) {
      holder.reset(CreateFileW(target.c_str(), GetParam().access, GetParam().share, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_TRUE(holder.valid());
    }
    Win32FileServices files;
    EXPECT_EQ(rewrite(files), RewriteStatus::Failed);
  }
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  expectUntouched(original);
}

// A writer keeps us from reading; a reader that denies writing would be
// overridden by the rename unless it is asked first.
INSTANTIATE_TEST_SUITE_P(
    Files, Refuses,
    ::testing::Values(RefusalCase{"ReadOnly", 0, 0, FILE_ATTRIBUTE_READONLY},
                      RefusalCase{"HeldByAWriter", GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_ATTRIBUTE_NORMAL},
                      RefusalCase{"HeldByAReaderSharingReadAndDelete", GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_ATTRIBUTE_NORMAL}),
    [](const ::testing::TestParamInfo<RefusalCase>& row) { return row.param.name; });

TEST_F(ChunkedRewriteTest, MissingPathsAndFoldersFail) {
  Win32FileServices files;
  EXPECT_EQ(files.rewriteInChunks(target, kShiftChunk, {}), RewriteStatus::Failed);
  EXPECT_EQ(files.rewriteInChunks({}, kShiftChunk, {}), RewriteStatus::Failed);
  EXPECT_EQ(files.rewriteInChunks(folder.path(), kShiftChunk, {}), RewriteStatus::Failed);
  EXPECT_TRUE(namesIn(folder.path()).empty());
}

// Wine keeps no creation time of its own, so only the attributes can be seen.
TEST_F(ChunkedRewriteTest, KeepsAttributes) {
  const Bytes original = patterned(kSmallChunk * 2 + 1);
  putFile(target, original);
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  ASSERT_EQ(rewrite(small), RewriteStatus::Done);
  EXPECT_EQ(fileBytes(target), shifted(original));
  EXPECT_EQ(GetFileAttributesW(target.c_str()),
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
}

}  // namespace
}  // namespace byteshift::win32
