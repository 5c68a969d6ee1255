// Why the Linux file services left a file, as a batch's summary names it:
// real read-only files and folders, real locks and leases of another
// holder, a file gone, and the kernel's errors forced through the call
// table; and the listing's stamp checked against the real file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fault_injector.h"
#include "files/posix/file_identity_posix.h"
#include "files/posix/file_services_posix.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using testing::entryNames;
using testing::FaultInjector;
using testing::patternBytes;
using testing::readFileBytes;
using testing::TempFolderTest;
using testing::writeFileBytes;

const Bytes kOriginal = patternBytes(5000);
const std::string kName = "photo.jpg";

void addOne(std::span<std::uint8_t> chunk, std::uint8_t amount) {
  for (std::uint8_t& byte : chunk) {
    byte = static_cast<std::uint8_t>(byte + amount);
  }
}

const ChunkTransform kAddOne = ChunkTransform::addition(1, &addOne);
const RewriteProgress kGoOn = [](std::uint64_t, std::uint64_t) { return true; };

// A descriptor the test holds as another program would, closed at the end.
struct Holder {
  int descriptor = -1;
  ~Holder() {
    if (descriptor >= 0) {
      ::close(descriptor);
    }
  }
};

struct Situation {
  std::filesystem::path folder;
  std::filesystem::path file;
  FaultInjector& injector;
  Holder& holder;
};

struct ReasonCase {
  const char* what;
  std::function<void(Situation&)> arrange;
  FailureReason reason;
  bool fileStays = true;
};

void PrintTo(const ReasonCase& row, std::ostream* out) { *out << row.what; }

class Reasons : public TempFolderTest, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(Reasons, AreToldForTheFirstFailureAndTheFileIsLeftAsItWas) {
  const std::filesystem::path path = folder / kName;
  writeFileBytes(path, kOriginal, 0640);
  PosixFileServices files;
  Holder holder;
  RewriteResult result;
  {
    FaultInjector injector;
    Situation situation{folder, path, injector, holder};
    GetParam().arrange(situation);
    if (HasFatalFailure() || IsSkipped()) {
      return;
    }
    result = files.rewriteFile(path, {kAddOne, kGoOn, std::nullopt, false});
  }
  ::chmod(folder.c_str(), 0700);
  EXPECT_EQ(result.status, RewriteStatus::Failed);
  EXPECT_EQ(result.reason, GetParam().reason);
  if (GetParam().fileStays) {
    EXPECT_EQ(readFileBytes(path), kOriginal);
    EXPECT_EQ(entryNames(folder), std::vector<std::string>{kName});
  }
}

// Fails the first call of that name with error, as the kernel would.
std::function<void(Situation&)> kernelRefuses(std::string call, int error) {
  return [call, error](Situation& s) { s.injector.failCall(call, error); };
}

void openForWritingElsewhere(Situation& s) {
  std::ifstream enabled("/proc/sys/fs/leases-enable");
  int leases = 0;
  if (!(enabled >> leases) || leases != 1) {
    GTEST_SKIP() << "leases are turned off here";
  }
  s.holder.descriptor = ::open(s.file.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(s.holder.descriptor, 0);
}

// Another of our commands rewriting it in place holds its lock.
void lockedByAnotherCommand(Situation& s) {
  s.holder.descriptor = ::open(s.file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(s.holder.descriptor, 0);
  ASSERT_EQ(::flock(s.holder.descriptor, LOCK_EX | LOCK_NB), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Linux, Reasons,
    ::testing::Values(
        ReasonCase{"ReadOnlyFile",
                   [](Situation& s) { ASSERT_EQ(::chmod(s.file.c_str(), 0444), 0); },
                   FailureReason::ReadOnly},
        ReasonCase{"ReadOnlyFolder",
                   [](Situation& s) { ASSERT_EQ(::chmod(s.folder.c_str(), 0555), 0); },
                   FailureReason::ReadOnly},
        ReasonCase{"ReadOnlyMount", [](Situation& s) { s.injector.readOnlyMount = true; },
                   FailureReason::ReadOnly},
        ReasonCase{"OpenForWritingByAnotherProgram", openForWritingElsewhere, FailureReason::InUse},
        ReasonCase{"LockedByAnotherCommand", lockedByAnotherCommand, FailureReason::InUse},
        ReasonCase{"Gone", [](Situation& s) { std::filesystem::remove(s.file); },
                   FailureReason::Gone, false},
        ReasonCase{"ReadFailsWithEio", kernelRefuses("read", EIO), FailureReason::Unreadable},
        ReasonCase{"DiskFullAtAWrite", kernelRefuses("write", ENOSPC), FailureReason::NoSpace},
        ReasonCase{"QuotaAtTheSync", kernelRefuses("fsync file", EDQUOT), FailureReason::NoSpace},
        ReasonCase{"BusyAtTheRename", kernelRefuses("renameat", EBUSY), FailureReason::InUse},
        ReasonCase{"RenameRefused", kernelRefuses("renameat", EPERM), FailureReason::ReadOnly}),
    [](const ::testing::TestParamInfo<ReasonCase>& row) { return std::string(row.param.what); });

files::FileIdentity identityAt(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return posix::identityFromStatus(status);
}

struct StampCase {
  const char* what;
  std::function<void(const std::filesystem::path&)> meanwhile;
  RewriteStatus status;
  FailureReason reason;
};

void PrintTo(const StampCase& row, std::ostream* out) { *out << row.what; }

class ListedStamps : public TempFolderTest, public ::testing::WithParamInterface<StampCase> {};

TEST_P(ListedStamps, TakeOnlyTheFileTheListingSaw) {
  const std::filesystem::path path = folder / kName;
  writeFileBytes(path, kOriginal, 0640);
  const FileStamp listed = files::stampOf(identityAt(path));
  GetParam().meanwhile(path);
  const Bytes before = std::filesystem::exists(path) ? readFileBytes(path) : Bytes();
  PosixFileServices files;
  const RewriteResult result = files.rewriteFile(path, {kAddOne, kGoOn, listed, true});
  EXPECT_EQ(result.status, GetParam().status);
  EXPECT_EQ(result.reason, GetParam().reason);
  if (result.status == RewriteStatus::Failed && !before.empty()) {
    EXPECT_EQ(readFileBytes(path), before);
  }
  EXPECT_TRUE(files.syncFolder(folder));
}

INSTANTIATE_TEST_SUITE_P(
    Linux, ListedStamps,
    ::testing::Values(StampCase{"Unchanged", [](const std::filesystem::path&) {},
                                RewriteStatus::Done, FailureReason::None},
                      StampCase{"Deleted",
                                [](const std::filesystem::path& p) { std::filesystem::remove(p); },
                                RewriteStatus::Failed, FailureReason::Gone},
                      StampCase{"ReplacedByRename",
                                [](const std::filesystem::path& p) {
                                  writeFileBytes(p.string() + ".new", kOriginal, 0640);
                                  std::filesystem::rename(p.string() + ".new", p);
                                },
                                RewriteStatus::Failed, FailureReason::Changed},
                      StampCase{"Appended",
                                [](const std::filesystem::path& p) {
                                  std::ofstream(p, std::ios::binary | std::ios::app) << 'x';
                                },
                                RewriteStatus::Failed, FailureReason::Changed}),
    [](const ::testing::TestParamInfo<StampCase>& row) { return std::string(row.param.what); });

TEST_F(TempFolderTest, ADeferredRewriteLeavesTheFolderSyncToTheCaller) {
  const std::filesystem::path path = folder / kName;
  writeFileBytes(path, kOriginal, 0640);
  PosixFileServices files;
  FaultInjector injector;
  ASSERT_EQ(files.rewriteFile(path, {kAddOne, kGoOn, std::nullopt, true}).status,
            RewriteStatus::Done);
  EXPECT_EQ(injector.count("fsync folder"), 0u);
  EXPECT_EQ(injector.count("fsync file"), 1u);  // the temp's, before its rename
  EXPECT_TRUE(files.syncFolder(folder));
  EXPECT_EQ(injector.count("fsync folder"), 1u);
  EXPECT_FALSE(files.syncFolder(folder / "nothing"));
}

}  // namespace
}  // namespace byteshift
