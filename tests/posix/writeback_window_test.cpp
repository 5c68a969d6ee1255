// A streaming rewrite's bytes on their way to the disk, seen through the
// system-call table: when each chunk's writeback starts and is waited for,
// and which pages of the two files are given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "fault_injector.h"
#include "files/posix/file_layer_posix.h"
#include "files/posix/file_services_posix.h"
#include "rewrite_fixture.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using posix::Writeback;
using testing::ChunkedRewriteTest;
using testing::entryNames;
using testing::FaultInjector;
using testing::folderState;
using testing::kChunk;
using testing::patternBytes;
using testing::readFileBytes;
using testing::shiftedByThree;
using RangeCall = FaultInjector::RangeCall;

constexpr const char* kStart = "sync_file_range start";
constexpr const char* kWait = "sync_file_range wait";
constexpr const char* kDrop = "fadvise dontneed";

// Four chunks, the last one short.
const Bytes kOriginal = patternBytes(3 * kChunk + 5);
constexpr std::size_t kChunks = 4;

// What one rewrite asked of its two files: the source is what it read, the
// temp what it wrote.
struct Trace {
  std::vector<std::string> log;
  std::vector<RangeCall> calls;
  int source = -1;
  int temp = -1;

  explicit Trace(const FaultInjector& injector)
      : log(injector.log()), calls(injector.rangeCalls()) {
    for (const RangeCall& call : calls) {
      if (call.name == "read" && source < 0) {
        source = call.descriptor;
      }
      if (call.name == "write" && temp < 0) {
        temp = call.descriptor;
      }
    }
  }

  std::size_t count(const std::string& name, int descriptor) const {
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const auto& c) {
      return c.name == name && c.descriptor == descriptor;
    }));
  }

  std::size_t positionOf(const std::string& name) const {
    return static_cast<std::size_t>(std::find(log.begin(), log.end(), name) - log.begin());
  }
};

class WritebackTest : public ChunkedRewriteTest {
 protected:
  RewriteStatus rewriteWith(Writeback writeback) {
    PosixFileServices chosen(
        posix::PosixFileLayerOptions{.writeback = writeback, .journalFolder = {}});
    return chosen.rewriteInChunks(path, &testing::addThree, {});
  }
};

// Walks the trace of a windowed rewrite of size bytes and checks each call
// against what had happened to the files by then.
void expectWindowed(const Trace& trace, std::uint64_t size) {
  const std::size_t fsync = trace.positionOf("fsync file");
  const std::size_t rename = trace.positionOf("renameat");
  ASSERT_LT(fsync, rename);
  ASSERT_LT(rename, trace.log.size());
  std::uint64_t read = 0;
  std::uint64_t sourceDropped = 0;
  std::uint64_t written = 0;
  std::vector<RangeCall> started;
  std::size_t waits = 0;
  std::uint64_t waited = 0;
  std::uint64_t tempDropped = 0;
  bool droppedWholeTemp = false;
  for (const RangeCall& call : trace.calls) {
    SCOPED_TRACE(call.name + " at call " + std::to_string(call.at) + " of [" +
                 std::to_string(call.offset) + ", " + std::to_string(call.end()) + ")");
    const bool onTemp = call.descriptor == trace.temp;
    if (call.name == "read") {
      // Whatever was read before has been given back.
      EXPECT_EQ(sourceDropped, read);
      read = call.end();
    } else if (call.name == kDrop && !onTemp) {
      EXPECT_GT(call.length, 0u);
      EXPECT_LE(call.end(), read) << "dropped a page not yet read";
      sourceDropped = std::max(sourceDropped, call.end());
    } else if (call.name == "write") {
      EXPECT_EQ(call.offset, written);
      // Every range waited for has been given back before more is written.
      EXPECT_EQ(tempDropped, waited);
      written = call.end();
    } else if (call.name == kStart) {
      ASSERT_TRUE(onTemp);
      EXPECT_EQ(call.offset, started.empty() ? 0 : started.back().end());
      EXPECT_LE(call.end(), written) << "started before it was written";
      started.push_back(call);
    } else if (call.name == kWait) {
      ASSERT_TRUE(onTemp);
      ASSERT_LT(waits + 1, started.size()) << "waited before the next chunk was written";
      EXPECT_EQ(call.offset, started[waits].offset);
      EXPECT_EQ(call.length, started[waits].length);
      EXPECT_GT(written, call.end());
      ++waits;
      waited = call.end();
    } else if (call.name == kDrop && call.at < fsync) {
      EXPECT_GT(call.length, 0u);
      EXPECT_LE(call.end(), waited) << "dropped a page not yet written back";
      tempDropped = std::max(tempDropped, call.end());
    } else if (call.name == kDrop) {
      EXPECT_LT(call.at, rename);
      EXPECT_EQ(call.offset, 0u);
      EXPECT_EQ(call.length, 0u) << "the whole temp once it is durable";
      droppedWholeTemp = true;
    }
  }
  EXPECT_EQ(read, size);
  EXPECT_EQ(sourceDropped, size);
  EXPECT_EQ(written, size);
  EXPECT_EQ(started.empty() ? 0 : started.back().end(), size);
  // The last chunk is left to the fsync.
  EXPECT_EQ(waits, started.empty() ? 0 : started.size() - 1);
  EXPECT_EQ(droppedWholeTemp, size > 0);
}

struct SizeCase {
  const char* name;
  std::size_t size;
};

class WindowOfSize : public WritebackTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(WindowOfSize, WaitsForEachChunkOnlyAfterTheNextIsWrittenAndDropsWhatIsBehind) {
  const Bytes original = patternBytes(GetParam().size);
  putFile(original);
  FaultInjector injector;
  ASSERT_EQ(rewriteWith(Writeback::Windowed), RewriteStatus::Done);
  expectWindowed(Trace(injector), original.size());
  EXPECT_EQ(readFileBytes(path), shiftedByThree(original));
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowOfSize,
                         ::testing::Values(SizeCase{"Empty", 0}, SizeCase{"OneByte", 1},
                                           SizeCase{"OneChunk", kChunk},
                                           SizeCase{"ChunkAndOne", kChunk + 1},
                                           SizeCase{"SeveralChunks", 3 * kChunk + 5}),
                         [](const ::testing::TestParamInfo<SizeCase>& row) {
                           return row.param.name;
                         });

// What each choice asks of the system for the four chunks.
struct ModeCase {
  const char* name;
  Writeback writeback;
  std::size_t starts;
  std::size_t waits;
  bool drops;
};

class WritebackMode : public WritebackTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(WritebackMode, SendsTheChunksToTheDiskAsChosen) {
  putFile(kOriginal);
  FaultInjector injector;
  ASSERT_EQ(rewriteWith(GetParam().writeback), RewriteStatus::Done);
  const Trace trace(injector);
  EXPECT_EQ(trace.count(kStart, trace.temp), GetParam().starts);
  EXPECT_EQ(trace.count(kWait, trace.temp), GetParam().waits);
  EXPECT_EQ(trace.count(kDrop, trace.temp) > 0, GetParam().drops);
  EXPECT_EQ(trace.count(kDrop, trace.source) > 0, GetParam().drops);
  EXPECT_EQ(injector.count("fsync file"), 1u);
  EXPECT_EQ(readFileBytes(path), shiftedByThree(kOriginal));
}

INSTANTIATE_TEST_SUITE_P(
    Options, WritebackMode,
    ::testing::Values(ModeCase{"AtTheSync", Writeback::AtTheSync, 0, 0, false},
                      ModeCase{"Early", Writeback::Early, kChunks, 0, false},
                      ModeCase{"Windowed", Writeback::Windowed, kChunks, kChunks - 1, true}),
    [](const ::testing::TestParamInfo<ModeCase>& row) { return row.param.name; });

TEST_F(WritebackTest, WindowedIsTheDefault) {
  putFile(kOriginal);
  FaultInjector injector;
  ASSERT_EQ(rewrite(), RewriteStatus::Done);
  expectWindowed(Trace(injector), kOriginal.size());
}

// The starts and the drops are hints, and the rewrite comes out the same
// without them. A wait is not: it takes the file's write error, which the
// kernel reports once per open file, so the fsync after it would succeed
// over bytes that never reached the disk. A failed wait therefore fails the
// command, the temp never synced nor installed; only a system that cannot
// wait at all leaves the durability to the fsync.
struct RefusalCase {
  const char* name;
  const char* call;
  int error;
  int occurrence;  // 0: every one
  RewriteStatus expected;
};

class RefusedCall : public WritebackTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedCall, FailsTheRewriteOnlyWhenBytesMayBeLost) {
  putFile(kOriginal, 0640);
  const auto before = folderState(folder);
  RewriteStatus status = RewriteStatus::Done;
  std::vector<std::string> log;
  {
    FaultInjector injector;
    for (int occurrence = 1; occurrence <= 4 * static_cast<int>(kChunks); ++occurrence) {
      if (GetParam().occurrence == 0 || GetParam().occurrence == occurrence) {
        injector.failCall(GetParam().call, GetParam().error, occurrence);
      }
    }
    status = rewriteWith(Writeback::Windowed);
    log = injector.log();
  }
  EXPECT_EQ(status, GetParam().expected);
  if (GetParam().expected == RewriteStatus::Done) {
    EXPECT_EQ(readFileBytes(path), shiftedByThree(kOriginal));
    EXPECT_EQ(entryNames(folder), std::vector<std::string>{"photo.jpg"});
    return;
  }
  EXPECT_EQ(folderState(folder), before);
  auto failed = log.begin();
  for (int seen = 0; failed != log.end(); ++failed) {
    if (*failed == GetParam().call && ++seen == GetParam().occurrence) {
      break;
    }
  }
  ASSERT_NE(failed, log.end());
  EXPECT_EQ(std::find(failed, log.end(), "write"), log.end()) << "wrote on after the failure";
  EXPECT_EQ(std::find(log.begin(), log.end(), "fsync file"), log.end());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, RefusedCall,
    ::testing::Values(
        RefusalCase{"EveryStart", kStart, EIO, 0, RewriteStatus::Done},
        RefusalCase{"EveryDrop", kDrop, EIO, 0, RewriteStatus::Done},
        RefusalCase{"SequentialHint", "fadvise sequential", EINVAL, 1, RewriteStatus::Done},
        RefusalCase{"WaitOnASystemWithout", kWait, ENOSYS, 1, RewriteStatus::Done},
        RefusalCase{"FirstWaitWithAWriteError", kWait, EIO, 1, RewriteStatus::Failed},
        RefusalCase{"LastWaitWithAWriteError", kWait, EIO, kChunks - 1, RewriteStatus::Failed},
        RefusalCase{"WaitWithNoSpaceLeft", kWait, ENOSPC, 2, RewriteStatus::Failed}),
    [](const ::testing::TestParamInfo<RefusalCase>& row) { return row.param.name; });

// Without waits, no page of the temp can be known clean before the fsync.
TEST_F(WritebackTest, SystemWithoutWaitsDropsTheTempOnlyOnceItIsDurable) {
  putFile(kOriginal);
  FaultInjector injector;
  injector.failCall(kWait, ENOSYS);
  ASSERT_EQ(rewriteWith(Writeback::Windowed), RewriteStatus::Done);
  const Trace trace(injector);
  EXPECT_EQ(trace.count(kWait, trace.temp), 1u);
  EXPECT_EQ(trace.count(kStart, trace.temp), kChunks);
  const std::size_t fsync = trace.positionOf("fsync file");
  for (const RangeCall& call : trace.calls) {
    if (call.name == kDrop && call.descriptor == trace.temp) {
      EXPECT_GT(call.at, fsync);
    }
  }
  EXPECT_EQ(trace.count(kDrop, trace.temp), 1u);
  EXPECT_EQ(trace.count(kDrop, trace.source), kChunks);
}

}  // namespace
}  // namespace byteshift
