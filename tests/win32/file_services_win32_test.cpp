#include "files/win32/file_services_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/win32/unique_handle.h"
#include "scripted_file_calls.h"
#include "win32_test_files.h"

namespace byteshift::win32 {
namespace {

using testing::Call;
using testing::fileBytes;
using testing::kProbeAccess;
using testing::kTempAccess;
using testing::mayFailUnnoticed;
using testing::namesIn;
using testing::putFile;
using testing::ScratchFolder;
using testing::ScriptedFileCalls;

const Bytes kOriginal{'o', 'r', 'i', 'g', 'i', 'n', 'a', 'l', 0x00, 0xff};
const Bytes kShifted{'s', 'h', 'i', 'f', 't', 'e', 'd', 0x01, 0x02};

class Win32FileServicesTest : public ::testing::Test {
 protected:
  // Holds target open the way another program might.
  UniqueHandle holdOpen(DWORD access, DWORD share) const {
    return UniqueHandle(CreateFileW(target.c_str(), access, share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  }

  // The refusal left the original untouched and no temp file behind.
  void expectUntouched() const {
    EXPECT_EQ(fileBytes(target), kOriginal);
    EXPECT_EQ(namesIn(folder.path()), std::set<std::wstring>{L"target.bin"});
  }

  ScratchFolder folder;
  std::filesystem::path target = folder / L"target.bin";
  Win32FileServices files;
};

TEST_F(Win32FileServicesTest, ReadsWholeFile) {
  putFile(target, kOriginal);
  const ReadResult read = files.readWholeFile(target);
  EXPECT_EQ(read.status, ReadStatus::Complete);
  EXPECT_EQ(read.bytes, kOriginal);
}

TEST_F(Win32FileServicesTest, EmptyFileIsCompleteNotFailed) {
  putFile(target, {});
  const ReadResult read = files.readWholeFile(target);
  EXPECT_EQ(read.status, ReadStatus::Complete);
  EXPECT_TRUE(read.bytes.empty());
}

TEST_F(Win32FileServicesTest, MissingFileOrFolderIsMissing) {
  EXPECT_EQ(files.readWholeFile(target).status, ReadStatus::Missing);
  EXPECT_EQ(files.readWholeFile(folder / L"no-such-folder" / L"x.bin").status, ReadStatus::Missing);
}

TEST_F(Win32FileServicesTest, DirectoryIsFailed) {
  EXPECT_EQ(files.readWholeFile(folder.path()).status, ReadStatus::Failed);
}

TEST_F(Win32FileServicesTest, FileOpenForWritingElsewhereIsFailed) {
  putFile(target, kOriginal);
  const UniqueHandle writer = holdOpen(GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(writer.valid());
  EXPECT_EQ(files.readWholeFile(target).status, ReadStatus::Failed);
}

TEST_F(Win32FileServicesTest, FileOpenForReadingElsewhereStillReads) {
  putFile(target, kOriginal);
  const UniqueHandle reader = holdOpen(GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(reader.valid());
  EXPECT_EQ(files.readWholeFile(target).bytes, kOriginal);
}

TEST_F(Win32FileServicesTest, WriteReplacesContentsAndLeavesNoTempFile) {
  putFile(target, kOriginal);
  ASSERT_TRUE(files.writeWholeFile(target, kShifted));
  EXPECT_EQ(fileBytes(target), kShifted);
  EXPECT_EQ(namesIn(folder.path()), std::set<std::wstring>{L"target.bin"});
}

TEST_F(Win32FileServicesTest, WriteCreatesMissingFile) {
  ASSERT_TRUE(files.writeWholeFile(target, kShifted));
  EXPECT_EQ(fileBytes(target), kShifted);
}

TEST_F(Win32FileServicesTest, WriteOfNoBytesEmptiesTheFile) {
  putFile(target, kOriginal);
  ASSERT_TRUE(files.writeWholeFile(target, {}));
  EXPECT_TRUE(fileBytes(target).empty());
}

TEST_F(Win32FileServicesTest, UnicodeFileNameWorksWhateverTheCodePage) {
  const std::filesystem::path name(u8"测试😀.txt");
  putFile(folder / name, kOriginal);
  ASSERT_EQ(files.readWholeFile(folder / name).bytes, kOriginal);
  ASSERT_TRUE(files.writeWholeFile(folder / name, kShifted));
  EXPECT_EQ(fileBytes(folder / name), kShifted);
  EXPECT_EQ(namesIn(folder.path()), std::set<std::wstring>{L"测试😀.txt"});
}

TEST_F(Win32FileServicesTest, ReadOnlyFileIsRefused) {
  putFile(target, kOriginal);
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(files.writeWholeFile(target, kShifted));
  expectUntouched();
  EXPECT_NE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

struct HolderCase {
  const char* name;
  DWORD access;
  DWORD share;
};

class HeldOpenWithoutWriteSharing : public Win32FileServicesTest,
                                    public ::testing::WithParamInterface<HolderCase> {};

TEST_P(HeldOpenWithoutWriteSharing, IsRefusedAndByteIdentical) {
  putFile(target, kOriginal);
  {
    const UniqueHandle holder = holdOpen(GetParam().access, GetParam().share);
    ASSERT_TRUE(holder.valid());
    EXPECT_FALSE(files.writeWholeFile(target, kShifted));
  }
  expectUntouched();
}

// A holder that allows deleting would not stop a rename; it must still stop us.
INSTANTIATE_TEST_SUITE_P(
    Holders, HeldOpenWithoutWriteSharing,
    ::testing::Values(HolderCase{"ReaderSharingRead", GENERIC_READ, FILE_SHARE_READ},
                      HolderCase{"ReaderSharingReadAndDelete", GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE},
                      HolderCase{"ReaderSharingNothing", GENERIC_READ, 0}),
    [](const ::testing::TestParamInfo<HolderCase>& row) { return row.param.name; });

TEST_F(Win32FileServicesTest, DirectoryEmptyPathAndMissingFolderAreRefused) {
  EXPECT_FALSE(files.writeWholeFile(folder.path(), kShifted));
  EXPECT_FALSE(files.writeWholeFile({}, kShifted));
  EXPECT_FALSE(files.writeWholeFile(folder / L"no-such-folder" / L"x.bin", kShifted));
  EXPECT_TRUE(namesIn(folder.path()).empty());
}

struct AttributeCase {
  const char* name;
  DWORD before;
  DWORD after;
};

class CarriesAttributes : public Win32FileServicesTest,
                          public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(CarriesAttributes, OverTheRewrite) {
  putFile(target, kOriginal);
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), GetParam().before));
  ASSERT_TRUE(files.writeWholeFile(target, kShifted));
  EXPECT_EQ(fileBytes(target), kShifted);
  EXPECT_EQ(GetFileAttributesW(target.c_str()), GetParam().after);
}

// The archive bit is set either way: the contents changed.
INSTANTIATE_TEST_SUITE_P(
    Attributes, CarriesAttributes,
    ::testing::Values(AttributeCase{"Plain", FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_ARCHIVE},
                      AttributeCase{"Hidden", FILE_ATTRIBUTE_HIDDEN,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
                      AttributeCase{
                          "HiddenSystem", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
                          FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE}),
    [](const ::testing::TestParamInfo<AttributeCase>& row) { return row.param.name; });

// A command on one file clears the folder of what dead commands left beside
// any file; a temp another command holds open shares nothing, so its delete
// fails and it stays, and what is not ours is never looked at.
TEST_F(Win32FileServicesTest, ACommandSweepsTheDeadTempsOfEveryFileInItsFolder) {
  putFile(target, kOriginal);
  const std::filesystem::path other = folder / L"other.bin";
  putFile(other, kShifted);
  const std::wstring dead = L".other.bin.byteshift-dddddddddd.tmp";
  const std::wstring living = L".other.bin.byteshift-llllllllll.tmp";
  const std::wstring notOurs = L".other.bin.tmp";
  putFile(folder / dead, {4});
  putFile(folder / notOurs, {5});
  FileCalls secondCalls;
  Win32FileLayer second(secondCalls);
  const std::unique_ptr<files::FileLayer::Target> otherTarget =
      second.openTarget(other, files::MissingFile::Refuse);
  ASSERT_TRUE(otherTarget);
  files::FileLayer::MadeTemp held =
      second.makeNamedTemp(*otherTarget, ".other.bin.byteshift-llllllllll.tmp");
  ASSERT_EQ(held.result, files::TempMade::Made);

  ASSERT_EQ(files.rewriteInChunks(target, [](std::span<std::uint8_t>) {}, {}), RewriteStatus::Done);
  EXPECT_EQ(namesIn(folder.path()),
            (std::set<std::wstring>{L"target.bin", L"other.bin", living, notOurs}));
  EXPECT_EQ(fileBytes(folder / notOurs), Bytes{5});
  held.temp.reset();
  EXPECT_EQ(namesIn(folder.path()), (std::set<std::wstring>{L"target.bin", L"other.bin", notOurs}));
}

TEST_F(Win32FileServicesTest, CurrentDirectoryIsTheProcessWorkingDirectory) {
  const std::filesystem::path before = std::filesystem::current_path();
  ASSERT_TRUE(SetCurrentDirectoryW(folder.path().c_str()));
  const std::filesystem::path seen = files.currentDirectory();
  SetCurrentDirectoryW(before.c_str());
  EXPECT_TRUE(std::filesystem::equivalent(seen, folder.path()));
}

// Folders nested until the path is length characters long; removed again.
class LongFolderChain {
 public:
  LongFolderChain(const std::filesystem::path& base, std::size_t length) : path_(base.wstring()) {
    while (path_.size() < length) {
      // Each part a backslash and one character at least.
      const std::size_t left = length - path_.size();
      const std::size_t part = left <= 41 ? left - 1 : std::min<std::size_t>(40, left - 3);
      path_ += L"\\" + std::wstring(part, L'x');
      CreateDirectoryW((L"\\\\?\\" + path_).c_str(), nullptr);
      made_.push_back(path_);
    }
  }
  ~LongFolderChain() {
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) {
      RemoveDirectoryW((L"\\\\?\\" + *folder).c_str());
    }
  }
  LongFolderChain(const LongFolderChain&) = delete;
  LongFolderChain& operator=(const LongFolderChain&) = delete;

  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
  std::vector<std::wstring> made_;
};

// A folder is entered, in its plain form, only while it fits in MAX_PATH
// with the backslash Windows adds; past that the working directory stays
// where it was, as Windows keeps it unless long paths are switched on for
// the whole system (and Wine faults after it takes one).
TEST_F(Win32FileServicesTest, AFolderIsEnteredOnlyWithinMaxPath) {
  const std::filesystem::path before = std::filesystem::current_path();
  for (const std::size_t length : {std::size_t{MAX_PATH - 2}, std::size_t{MAX_PATH - 1},
                                   std::size_t{MAX_PATH + 40}, std::size_t{1000}}) {
    SCOPED_TRACE(length);
    const LongFolderChain chain(folder.path(), length);
    ASSERT_EQ(chain.path().size(), length);
    ASSERT_TRUE(files.enterFolder(folder.path()));
    const bool fits = length < MAX_PATH - 1;
    EXPECT_EQ(files.enterFolder(chain.path()), fits);
    EXPECT_EQ(files.currentDirectory().wstring(), fits ? chain.path() : folder.path().wstring());
  }
  SetCurrentDirectoryW(before.c_str());
}

class Win32FileFaultTest : public Win32FileServicesTest {
 protected:
  ScratchFolder journals;
  ScriptedFileCalls calls;
  Win32FileServices scriptedFiles{calls, files::kChunkSize, {journals.path()}};
};

struct WriteRunCase {
  const char* name;
  bool exists;
};

class AFailureAtAnyStepOfTheWrite : public Win32FileFaultTest,
                                    public ::testing::WithParamInterface<WriteRunCase> {
 protected:
  void SetUp() override {
    if (GetParam().exists) {
      putFile(target, kOriginal);
    }
  }
  void expectAsBefore() const {
    if (GetParam().exists) {
      expectUntouched();
    } else {
      EXPECT_TRUE(namesIn(folder.path()).empty());
    }
  }
};

TEST_P(AFailureAtAnyStepOfTheWrite, LeavesTheFileAsItWas) {
  ASSERT_TRUE(scriptedFiles.writeWholeFile(target, kShifted));
  const ScriptedFileCalls clean = calls;
  // Look, sweep, temp and its mark, write, attributes, flush, (probe,) rename.
  ASSERT_GE(clean.log.size(), 14u);
  for (std::size_t step = 0; step < clean.log.size(); ++step) {
    SCOPED_TRACE(step + 1);
    if (GetParam().exists) {
      putFile(target, kOriginal);
    } else {
      DeleteFileW(target.c_str());
    }
    calls = ScriptedFileCalls{};
    calls.failAt = static_cast<int>(step + 1);
    const bool written = scriptedFiles.writeWholeFile(target, kShifted);
    EXPECT_EQ(written, mayFailUnnoticed(clean, step)) << static_cast<int>(clean.log[step]);
    if (written) {
      EXPECT_EQ(fileBytes(target), kShifted);
      EXPECT_EQ(namesIn(folder.path()), std::set<std::wstring>{L"target.bin"});
    } else {
      expectAsBefore();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, AFailureAtAnyStepOfTheWrite,
                         ::testing::Values(WriteRunCase{"Existing", true},
                                           WriteRunCase{"New", false}),
                         [](const ::testing::TestParamInfo<WriteRunCase>& row) {
                           return row.param.name;
                         });

struct ClashCase {
  const char* name;
  Call call;
  DWORD access;  // of the open that clashes; 0 for any call of the kind
  int failTimes;
  bool written;
};

class TransientClash : public Win32FileFaultTest,
                       public ::testing::WithParamInterface<ClashCase> {};

TEST_P(TransientClash, IsRetriedBrieflyThenGivenUp) {
  putFile(target, kOriginal);
  calls.failKind = GetParam().call;
  calls.failAccess = GetParam().access;
  calls.failTimes = GetParam().failTimes;
  calls.failError = ERROR_SHARING_VIOLATION;
  EXPECT_EQ(scriptedFiles.writeWholeFile(target, kShifted), GetParam().written);
  EXPECT_EQ(fileBytes(target), GetParam().written ? kShifted : kOriginal);
  EXPECT_EQ(namesIn(folder.path()), std::set<std::wstring>{L"target.bin"});
  EXPECT_EQ(calls.pauses, std::min(GetParam().failTimes, 4));
}

INSTANTIATE_TEST_SUITE_P(
    Clashes, TransientClash,
    ::testing::Values(ClashCase{"RenameClashesTwice", Call::Move, 0, 2, true},
                      ClashCase{"RenameAlwaysClashes", Call::Move, 0, 100, false},
                      ClashCase{"LookingAtTheTargetClashesOnce", Call::Create, FILE_READ_ATTRIBUTES,
                                1, true},
                      ClashCase{"TempCreationClashesOnce", Call::Create, kTempAccess, 1, true},
                      ClashCase{"TempCreationAlwaysClashes", Call::Create, kTempAccess, 100, false},
                      ClashCase{"ProbeClashesThreeTimes", Call::Create, kProbeAccess, 3, true},
                      ClashCase{"RenameClashesFourTimes", Call::Move, 0, 4, true}),
    [](const ::testing::TestParamInfo<ClashCase>& row) { return row.param.name; });

TEST_F(Win32FileFaultTest, PermanentErrorIsNotRetried) {
  putFile(target, kOriginal);
  calls.failKind = Call::Move;
  calls.failTimes = 100;
  calls.failError = ERROR_DISK_FULL;
  EXPECT_FALSE(scriptedFiles.writeWholeFile(target, kShifted));
  EXPECT_EQ(calls.failures, 1);
  expectUntouched();
}

struct ReadFaultCase {
  const char* name;
  Call call;
};

class ReadFault : public Win32FileFaultTest, public ::testing::WithParamInterface<ReadFaultCase> {};

TEST_P(ReadFault, GivesFailedNotPartialBytes) {
  putFile(target, kOriginal);
  calls.failKind = GetParam().call;
  calls.failTimes = 1;
  const ReadResult read = scriptedFiles.readWholeFile(target);
  EXPECT_EQ(read.status, ReadStatus::Failed);
  EXPECT_TRUE(read.bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReadFault,
    ::testing::Values(ReadFaultCase{"Open", Call::Create}, ReadFaultCase{"Type", Call::GetType},
                      ReadFaultCase{"Size", Call::GetInfo}, ReadFaultCase{"Read", Call::Read}),
    [](const ::testing::TestParamInfo<ReadFaultCase>& row) { return row.param.name; });

TEST_F(Win32FileFaultTest, CurrentDirectoryThatCannotBeToldIsEmpty) {
  calls.failKind = Call::CurrentDirectory;
  calls.failTimes = 1;
  EXPECT_TRUE(scriptedFiles.currentDirectory().empty());
  EXPECT_TRUE(std::filesystem::equivalent(scriptedFiles.currentDirectory(),
                                          std::filesystem::current_path()));
}

// Reports a size other than the file's, as if it changed after the size was taken.
class WrongSizeCalls : public FileCalls {
 public:
  explicit WrongSizeCalls(LONGLONG offset) : offset_(offset) {}
  BOOL getFileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) override {
    const BOOL ok = FileCalls::getFileInformation(file, information);
    information->nFileSizeLow = static_cast<DWORD>(information->nFileSizeLow + offset_);
    return ok;
  }

 private:
  LONGLONG offset_;
};

class ChangedSize : public Win32FileServicesTest, public ::testing::WithParamInterface<LONGLONG> {};

TEST_P(ChangedSize, IsFailed) {
  putFile(target, kOriginal);
  WrongSizeCalls wrongSize(GetParam());
  Win32FileServices sizedFiles(wrongSize);
  EXPECT_EQ(sizedFiles.readWholeFile(target).status, ReadStatus::Failed);
}

INSTANTIATE_TEST_SUITE_P(GrewOrShrank, ChangedSize, ::testing::Values(-1, 1));

}  // namespace
}  // namespace byteshift::win32
