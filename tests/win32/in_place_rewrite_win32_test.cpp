#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files/win32/file_layer_win32.h"
#include "files/win32/file_services_win32.h"
#include "files/win32/unique_handle.h"
#include "scripted_file_calls.h"
#include "transform/byte_shift.h"
#include "win32_test_files.h"

namespace byteshift::win32 {
namespace {

using testing::Call;
using testing::fileBytes;
using testing::fileIndex;
using testing::fileInformation;
using testing::kInPlaceAccess;
using testing::kShareAll;
using testing::namesIn;
using testing::putFile;
using testing::ScratchFolder;
using testing::ScriptedFileCalls;

constexpr std::size_t kSmallChunk = 4096;
constexpr std::uint8_t kShift = 3;

void addToBytes(std::span<std::uint8_t> bytes, std::uint8_t amount) {
  shiftBytes(bytes, ShiftDirection::Encrypt, amount);
}

const ChunkTransform kShiftChunk = ChunkTransform::addition(kShift, &addToBytes);

Bytes shifted(Bytes bytes) {
  addToBytes(bytes, kShift);
  return bytes;
}

// A file of three chunks with two names in one folder, rewritten where it is
// with its journals in a folder of their own.
class InPlaceRewriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < current.size(); ++i) {
      current[i] = static_cast<std::uint8_t>(i * 29 + i / 300);
    }
    putFile(target, current);
    if (CreateHardLinkW(also.c_str(), target.c_str(), nullptr) == FALSE) {
      GTEST_SKIP() << "this file system has no hard links";
    }
    const std::optional<BY_HANDLE_FILE_INFORMATION> information = fileInformation(target);
    ASSERT_TRUE(information);
    index = fileIndex(*information);
  }

  RewriteStatus rewrite(FileCalls& calls, const std::filesystem::path& path,
                        const ChunkTransform& transform = kShiftChunk,
                        const RewriteProgress& progress = {}) {
    Win32FileServices files(calls, kSmallChunk, {journals.path()});
    return files.rewriteInChunks(path, transform, progress);
  }

  // Both names hold these bytes, still of one file with two names, with
  // nothing beside them and no journal left.
  void expectWhole(const Bytes& bytes) const {
    EXPECT_EQ(fileBytes(target), bytes);
    EXPECT_EQ(fileBytes(also), bytes);
    const std::optional<BY_HANDLE_FILE_INFORMATION> information = fileInformation(target);
    ASSERT_TRUE(information);
    EXPECT_EQ(fileIndex(*information), index);
    EXPECT_EQ(information->nNumberOfLinks, 2u);
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::wstring>{L"also.bin", L"target.bin"}));
    EXPECT_TRUE(namesIn(journals.path()).empty());
  }

  ScratchFolder folder;
  ScratchFolder journals;
  const std::filesystem::path target = folder / L"target.bin";
  const std::filesystem::path also = folder / L"also.bin";
  Bytes current = Bytes(2 * kSmallChunk + 5);
  std::uint64_t index = 0;
};

TEST_F(InPlaceRewriteTest, ACancelAtEveryReportLeavesBothNamesAsTheyWere) {
  FileCalls calls;
  for (int cancelAt = 1; cancelAt <= 3; ++cancelAt) {
    SCOPED_TRACE("cancelled at report " + std::to_string(cancelAt));
    int reports = 0;
    EXPECT_EQ(rewrite(calls, target, kShiftChunk,
                      [&](std::uint64_t, std::uint64_t) { return ++reports < cancelAt; }),
              RewriteStatus::Cancelled);
    expectWhole(current);
  }
  // One that cannot be undone from its amount alone is never begun here.
  EXPECT_EQ(rewrite(calls, target, [](std::span<std::uint8_t>) {}), RewriteStatus::Failed);
  expectWhole(current);

  ASSERT_EQ(rewrite(calls, also), RewriteStatus::Done);
  expectWhole(shifted(current));
}

// The calls between the open of the file in place and its close, numbered
// from 1 as actAt counts them.
struct HeldSpan {
  int first = 0;
  int last = 0;
};

HeldSpan inPlaceSpan(const ScriptedFileCalls& run) {
  HeldSpan span;
  for (std::size_t step = 0; step < run.log.size(); ++step) {
    if (run.access[step] != kInPlaceAccess) {
      continue;
    }
    if (run.log[step] == Call::Create && span.first == 0) {
      span.first = static_cast<int>(step) + 2;
    }
    if (run.log[step] == Call::Close) {
      span.last = static_cast<int>(step) + 1;
    }
  }
  return span;
}

// Before every call from the open to the close: another program's writer,
// through either name, gets a sharing violation, and so does another of our
// commands' source, which asks that nobody write; that command fails with
// the file as it is.
TEST_F(InPlaceRewriteTest, OtherWritersAreKeptOutFromTheOpenToTheClose) {
  ScriptedFileCalls dryRun;
  ASSERT_EQ(rewrite(dryRun, target), RewriteStatus::Done);
  current = shifted(current);
  const HeldSpan span = inPlaceSpan(dryRun);
  ASSERT_GT(span.first, 0);
  ASSERT_GT(span.last, span.first + 10) << "fewer calls under the open than the steps take";
  int tried = 0;
  for (int actAt = span.first; actAt <= span.last; ++actAt) {
    SCOPED_TRACE(actAt);
    ScriptedFileCalls calls;
    calls.actAt = actAt;
    calls.action = [&] {
      ++tried;
      for (const std::filesystem::path& name : {target, also}) {
        const UniqueHandle writer(CreateFileW(name.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_FALSE(writer.valid());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
      }
      ScriptedFileCalls secondCalls;
      Win32FileLayer second(secondCalls, {journals.path()});
      const std::unique_ptr<files::FileLayer::Target> named =
          second.openTarget(also, files::MissingFile::Refuse);
      ASSERT_TRUE(named);
      EXPECT_FALSE(second.openSource(*named));
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
      const Bytes now = fileBytes(target);
      ScriptedFileCalls commandCalls;
      EXPECT_EQ(rewrite(commandCalls, also), RewriteStatus::Failed);
      EXPECT_EQ(fileBytes(target), now) << "the second command wrote";
    };
    ASSERT_EQ(rewrite(calls, target), RewriteStatus::Done);
    current = shifted(current);
    expectWhole(current);
  }
  EXPECT_EQ(tried, span.last - span.first + 1);
  std::printf("%d calls from the open in place to its close, each with writers kept out\n", tried);
}

// A failure at any call: the command reports it and leaves both names as
// they were, or it goes unnoticed and the file is rewritten; a journal left
// by an undo that failed too is the next command's to finish, even one on
// another file.
TEST_F(InPlaceRewriteTest, AFailureAtAnyCallLeavesTheFileWholeOnceTheNextCommandHasRun) {
  ScriptedFileCalls clean;
  ASSERT_EQ(rewrite(clean, target), RewriteStatus::Done);
  current = shifted(current);
  const std::filesystem::path other = folder / L"other.bin";
  int failed = 0;
  int journalsLeft = 0;
  for (std::size_t step = 0; step < clean.log.size(); ++step) {
    SCOPED_TRACE(step + 1);
    ScriptedFileCalls calls;
    calls.failAt = static_cast<int>(step + 1);
    const RewriteStatus status = rewrite(calls, step % 2 == 0 ? target : also);
    switch (clean.log[step]) {
      case Call::Read:
      case Call::Write:
      case Call::Seek:
      case Call::Flush:
        EXPECT_EQ(status, RewriteStatus::Failed) << "a failed read, write or flush went unnoticed";
        break;
      default:
        break;
    }
    if (status == RewriteStatus::Done) {
      current = shifted(current);
      expectWhole(current);
      continue;
    }
    ASSERT_EQ(status, RewriteStatus::Failed);
    ++failed;
    if (!namesIn(journals.path()).empty()) {
      ++journalsLeft;
      putFile(other, {1, 2, 3});
      FileCalls nextCalls;
      ASSERT_EQ(rewrite(nextCalls, other), RewriteStatus::Done);
      ASSERT_TRUE(DeleteFileW(other.c_str()));
    }
    expectWhole(current);
  }
  std::printf("%zu calls, each failed once: %d reported, %d left a journal\n", clean.log.size(),
              failed, journalsLeft);
  EXPECT_GT(failed, 20);
}

// Every write fails from the one numbered failFrom (from 1) on.
class WritesFailFrom final : public ScriptedFileCalls {
 public:
  explicit WritesFailFrom(int failFrom) : failFrom_(failFrom) {}
  BOOL writeFile(HANDLE file, const void* buffer, DWORD size, DWORD* done) override {
    if (++writes_ >= failFrom_) {
      SetLastError(ERROR_WRITE_FAULT);
      return FALSE;
    }
    return ScriptedFileCalls::writeFile(file, buffer, size, done);
  }

 private:
  int failFrom_;
  int writes_ = 0;
};

struct NextCommand {
  const char* name;
  bool onTheOtherName;  // else on another file
};

class AfterAnUndoThatFailed : public InPlaceRewriteTest,
                              public ::testing::WithParamInterface<NextCommand> {};

// The writes of the second chunk's step fail, and so do those that would
// undo the first: the file is mixed, and its journal stays for whichever
// command comes next.
TEST_P(AfterAnUndoThatFailed, TheNextCommandPutsTheFileBackFirst) {
  WritesFailFrom failing(6);
  ASSERT_EQ(rewrite(failing, target), RewriteStatus::Failed);
  ASSERT_EQ(namesIn(journals.path()).size(), 1u);
  const Bytes mixed = fileBytes(also);
  ASSERT_NE(mixed, current);
  ASSERT_NE(mixed, shifted(current));
  FileCalls calls;
  if (GetParam().onTheOtherName) {
    ASSERT_EQ(rewrite(calls, also), RewriteStatus::Done);
    expectWhole(shifted(current));
  } else {
    ScratchFolder elsewhere;
    putFile(elsewhere / L"other.bin", {1, 2, 3});
    ASSERT_EQ(rewrite(calls, elsewhere / L"other.bin"), RewriteStatus::Done);
    expectWhole(current);
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, AfterAnUndoThatFailed,
                         ::testing::Values(NextCommand{"OnTheOtherName", true},
                                           NextCommand{"OnAnotherFile", false}),
                         [](const ::testing::TestParamInfo<NextCommand>& row) {
                           return row.param.name;
                         });

}  // namespace
}  // namespace byteshift::win32
