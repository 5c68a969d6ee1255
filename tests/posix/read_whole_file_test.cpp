#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "fault_injector.h"
#include "files/posix/file_services_posix.h"
#include "files/rewrite_engine.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using testing::FaultInjector;
using testing::patternBytes;
using testing::readFileBytes;
using testing::TempFolderTest;
using testing::writeFileBytes;

// Larger than one read, so the file comes in several pieces.
const Bytes kLargeContents = patternBytes(files::kLargestCall * 3 / 2 + 17);

struct ReadCase {
  const char* name;
  // Makes the thing to read in the folder and returns its path.
  std::filesystem::path (*make)(const std::filesystem::path& folder);
  ReadStatus expectedStatus;
  Bytes expectedBytes;
};

std::filesystem::path makeSmallFile(const std::filesystem::path& folder) {
  writeFileBytes(folder / "photo.jpg", {0x00, 0x41, 0xff});
  return folder / "photo.jpg";
}

std::filesystem::path makeLargeFile(const std::filesystem::path& folder) {
  writeFileBytes(folder / "large.bin", kLargeContents);
  return folder / "large.bin";
}

std::filesystem::path makeEmptyFile(const std::filesystem::path& folder) {
  writeFileBytes(folder / "empty.txt", {});
  return folder / "empty.txt";
}

std::filesystem::path makeNothing(const std::filesystem::path& folder) {
  return folder / "absent.doc";
}

std::filesystem::path makeFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directory(folder / "album");
  return folder / "album";
}

std::filesystem::path makeFifo(const std::filesystem::path& folder) {
  EXPECT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
  return folder / "pipe";
}

std::filesystem::path makeLinkToFile(const std::filesystem::path& folder) {
  makeSmallFile(folder);
  std::filesystem::create_symlink("photo.jpg", folder / "link");
  return folder / "link";
}

std::filesystem::path makeDanglingLink(const std::filesystem::path& folder) {
  std::filesystem::create_symlink("gone.jpg", folder / "link");
  return folder / "link";
}

// Sparse, so it takes no room on the disk.
std::filesystem::path makeFileLongerThanOneBuffer(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "huge.iso";
  writeFileBytes(path, {});
  std::filesystem::resize_file(path, kMaxBufferLength + 1);
  return path;
}

class ReadWholeFileTable : public TempFolderTest, public ::testing::WithParamInterface<ReadCase> {
 protected:
  PosixFileServices files;
};

TEST_P(ReadWholeFileTable, GivesStatusAndBytes) {
  const std::filesystem::path path = GetParam().make(folder);
  const ReadResult result = files.readWholeFile(path);
  EXPECT_EQ(result.status, GetParam().expectedStatus);
  EXPECT_EQ(result.bytes, GetParam().expectedBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadWholeFileTable,
    ::testing::Values(
        ReadCase{"SmallFile", makeSmallFile, ReadStatus::Complete, {0x00, 0x41, 0xff}},
        ReadCase{"LargeFile", makeLargeFile, ReadStatus::Complete, kLargeContents},
        ReadCase{"EmptyFileIsCompleteNotFailed", makeEmptyFile, ReadStatus::Complete, {}},
        ReadCase{"NoSuchFile", makeNothing, ReadStatus::Missing, {}},
        ReadCase{"Folder", makeFolder, ReadStatus::Failed, {}},
        ReadCase{"FifoWithoutWriterDoesNotWait", makeFifo, ReadStatus::Failed, {}},
        ReadCase{"SymlinkIsFollowed", makeLinkToFile, ReadStatus::Complete, {0x00, 0x41, 0xff}},
        ReadCase{"DanglingSymlink", makeDanglingLink, ReadStatus::Missing, {}},
        ReadCase{"LongerThanOneBuffer", makeFileLongerThanOneBuffer, ReadStatus::Failed, {}}),
    [](const ::testing::TestParamInfo<ReadCase>& row) { return row.param.name; });

class ReadWholeFileTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    path = folder / "photo.jpg";
    writeFileBytes(path, kLargeContents);
  }

  PosixFileServices files;
  std::filesystem::path path;
};

TEST_F(ReadWholeFileTest, FileWithoutReadPermissionFails) {
  if (testing::runningAsRoot()) {
    GTEST_SKIP() << "root reads any file; the injected cases cover a refused open";
  }
  ASSERT_EQ(::chmod(path.c_str(), 0000), 0);
  EXPECT_EQ(files.readWholeFile(path).status, ReadStatus::Failed);
}

TEST_F(ReadWholeFileTest, FileThatGrowsWhileReadFails) {
  FaultInjector injector;
  injector.beforeFirstRead = [this] {
    std::ofstream(path, std::ios::binary | std::ios::app) << "more";
  };
  const ReadResult result = files.readWholeFile(path);
  EXPECT_EQ(result.status, ReadStatus::Failed);
  EXPECT_TRUE(result.bytes.empty());
}

TEST_F(ReadWholeFileTest, FileThatShrinksWhileReadFails) {
  FaultInjector injector;
  injector.beforeFirstRead = [this] { std::filesystem::resize_file(path, 1000); };
  const ReadResult result = files.readWholeFile(path);
  EXPECT_EQ(result.status, ReadStatus::Failed);
  EXPECT_TRUE(result.bytes.empty());
}

struct InjectedReadCase {
  const char* name;
  const char* call;
  int error;
  ReadStatus expectedStatus;
};

class InjectedReadFailure : public ReadWholeFileTest,
                            public ::testing::WithParamInterface<InjectedReadCase> {};

TEST_P(InjectedReadFailure, GivesStatusAndClosesTheFile) {
  ReadResult result;
  std::size_t opened = 0;
  std::size_t closed = 0;
  {
    FaultInjector injector;
    injector.failCall(GetParam().call, GetParam().error);
    result = files.readWholeFile(path);
    opened = injector.count("openat file");
    closed = injector.count("close file");
  }
  EXPECT_EQ(result.status, GetParam().expectedStatus);
  if (result.status == ReadStatus::Complete) {
    EXPECT_EQ(result.bytes, kLargeContents);
  } else {
    EXPECT_TRUE(result.bytes.empty());
  }
  // A refused open leaves nothing to close.
  EXPECT_EQ(closed, GetParam().call == std::string("openat file") ? 0u : opened);
  EXPECT_EQ(readFileBytes(path), kLargeContents);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, InjectedReadFailure,
    ::testing::Values(
        InjectedReadCase{"PermissionDenied", "openat file", EACCES, ReadStatus::Failed},
        InjectedReadCase{"VanishedBeforeOpen", "openat file", ENOENT, ReadStatus::Missing},
        InjectedReadCase{"TooManyOpenFiles", "openat file", EMFILE, ReadStatus::Failed},
        InjectedReadCase{"StatusUnknown", "fstat file", EIO, ReadStatus::Failed},
        InjectedReadCase{"ReadError", "read", EIO, ReadStatus::Failed},
        InjectedReadCase{"InterruptedReadIsRetried", "read", EINTR, ReadStatus::Complete}),
    [](const ::testing::TestParamInfo<InjectedReadCase>& row) { return row.param.name; });

TEST_F(ReadWholeFileTest, ReadErrorAfterFirstPieceFails) {
  FaultInjector injector;
  injector.failCall("read", EIO, 2);
  EXPECT_EQ(files.readWholeFile(path).status, ReadStatus::Failed);
}

}  // namespace
}  // namespace byteshift
