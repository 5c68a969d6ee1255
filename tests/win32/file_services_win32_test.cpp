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

// A file with two names stays one file: both see the result, and a cancel
// in either pass leaves both as they were, with nothing beside them.
TEST_F(Win32FileServicesTest, AFileWithTwoNamesIsRewrittenWhereItIs) {
  putFile(target, kOriginal);
  const std::filesystem::path also = folder / L"also.bin";
  if (CreateHardLinkW(also.c_str(), target.c_str(), nullptr) == FALSE) {
    GTEST_SKIP() << "this file system has no hard links";
  }
  FileCalls calls;
  Win32FileServices small(calls, 4);
  for (int cancelAt = 1; cancelAt <= 7; ++cancelAt) {
    SCOPED_TRACE("cancelled at report " + std::to_string(cancelAt));
    int reports = 0;
    EXPECT_EQ(small.rewriteInChunks(
                  target, [](std::span<std::uint8_t>) {},
                  [&](std::uint64_t, std::uint64_t) { return ++reports < cancelAt; }),
              RewriteStatus::Cancelled);
    EXPECT_EQ(fileBytes(target), kOriginal);
    EXPECT_EQ(fileBytes(also), kOriginal);
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::wstring>{L"target.bin", L"also.bin"}));
  }
  ASSERT_EQ(small.rewriteInChunks(target,
                                  [](std::span<std::uint8_t> chunk) {
                                    for (std::uint8_t& byte : chunk) {
                                      byte = static_cast<std::uint8_t>(byte + 3);
                                    }
                                  },
                                  {}),
            RewriteStatus::Done);
  Bytes shifted = kOriginal;
  for (std::uint8_t& byte : shifted) {
    byte = static_cast<std::uint8_t>(byte + 3);
  }
  EXPECT_EQ(fileBytes(target), shifted);
  EXPECT_EQ(fileBytes(also), shifted);
  EXPECT_EQ(namesIn(folder.path()), (std::set<std::wstring>{L"target.bin", L"also.bin"}));
}

// Calls that, before each call the layer makes while it has the target open
// to read or write its bytes, ask for the target for writing through each of
// its names, as another program would, sharing everything. Handles are told
// to be the target's by its volume and file index, whatever path form the
// layer opens it by; those that only look at its attributes do not count.
class WriterProbe final : public FileCalls {
 public:
  explicit WriterProbe(std::vector<std::filesystem::path> names) : names_(std::move(names)) {
    const std::optional<BY_HANDLE_FILE_INFORMATION> target = informationOf(names_.front());
    if (target) {
      volume_ = target->dwVolumeSerialNumber;
      index_ = fileIndex(*target);
    }
  }

  int probes = 0;         // asked while the command had the file open
  int probesInPlace = 0;  // of those, while it had it open to write in place
  int admitted = 0;       // got a handle to write
  int otherErrors = 0;    // refused, but not for sharing

  HANDLE createFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                    DWORD flags) override {
    probe();
    const HANDLE file = FileCalls::createFile(path, access, share, disposition, flags);
    BY_HANDLE_FILE_INFORMATION information{};
    if (file != INVALID_HANDLE_VALUE && (access & (GENERIC_READ | GENERIC_WRITE)) != 0 &&
        GetFileInformationByHandle(file, &information) != FALSE &&
        information.dwVolumeSerialNumber == volume_ && fileIndex(information) == index_) {
      open_[file] = (access & GENERIC_WRITE) != 0;
    }
    return file;
  }
  BOOL readFile(HANDLE file, void* buffer, DWORD size, DWORD* done) override {
    probe();
    return FileCalls::readFile(file, buffer, size, done);
  }
  BOOL writeFile(HANDLE file, const void* buffer, DWORD size, DWORD* done) override {
    probe();
    return FileCalls::writeFile(file, buffer, size, done);
  }
  BOOL setFilePointer(HANDLE file, LARGE_INTEGER offset) override {
    probe();
    return FileCalls::setFilePointer(file, offset);
  }
  BOOL flushFile(HANDLE file) override {
    probe();
    return FileCalls::flushFile(file);
  }
  BOOL moveFile(const wchar_t* from, const wchar_t* to, DWORD flags) override {
    probe();
    return FileCalls::moveFile(from, to, flags);
  }
  BOOL closeFile(HANDLE file) override {
    probe();
    open_.erase(file);
    return FileCalls::closeFile(file);
  }

 private:
  static std::uint64_t fileIndex(const BY_HANDLE_FILE_INFORMATION& information) {
    return (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  }
  static std::optional<BY_HANDLE_FILE_INFORMATION> informationOf(
      const std::filesystem::path& path) {
    const UniqueHandle file(CreateFileW(path.c_str(), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file.valid() || GetFileInformationByHandle(file.get(), &information) == FALSE) {
      return std::nullopt;
    }
    return information;
  }

  void probe() {
    if (open_.empty()) {
      return;
    }
    const bool inPlace =
        std::any_of(open_.begin(), open_.end(), [](const auto& entry) { return entry.second; });
    for (const std::filesystem::path& name : names_) {
      ++probes;
      probesInPlace += inPlace ? 1 : 0;
      const HANDLE other = CreateFileW(name.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (other != INVALID_HANDLE_VALUE) {
        ++admitted;
        CloseHandle(other);
      } else if (GetLastError() != ERROR_SHARING_VIOLATION) {
        ++otherErrors;
      }
    }
  }

  std::vector<std::filesystem::path> names_;
  DWORD volume_ = 0;
  std::uint64_t index_ = 0;
  std::map<HANDLE, bool> open_;  // the target's handles, and whether each writes
};

// Windows keeps other writers off a file with two names by its share modes
// alone, where Linux needs a lease: at every call the command makes while it
// has the file open, from the source's open to the in-place handle's close,
// the restore after a cancel included, a writer is refused by either name.
TEST_F(Win32FileServicesTest, AFileWithTwoNamesKeepsOtherWritersOutFromItsOpenToItsClose) {
  putFile(target, kOriginal);
  const std::filesystem::path also = folder / L"also.bin";
  if (CreateHardLinkW(also.c_str(), target.c_str(), nullptr) == FALSE) {
    GTEST_SKIP() << "this file system has no hard links";
  }
  for (const bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled ? "cancelled in the second pass" : "to its end");
    WriterProbe calls({target, also});
    Win32FileServices small(calls, 4);
    int reports = 0;
    const RewriteStatus status = small.rewriteInChunks(
        target,
        [](std::span<std::uint8_t> chunk) {
          for (std::uint8_t& byte : chunk) {
            byte = static_cast<std::uint8_t>(~byte);
          }
        },
        [&](std::uint64_t, std::uint64_t) { return !cancelled || ++reports < 5; });
    EXPECT_EQ(status, cancelled ? RewriteStatus::Cancelled : RewriteStatus::Done);
    EXPECT_GT(calls.probesInPlace, 0) << "no writer asked while the file was open in place";
    EXPECT_GT(calls.probes, calls.probesInPlace) << "no writer asked while the backup was copied";
    EXPECT_EQ(calls.admitted, 0) << "a writer got in";
    EXPECT_EQ(calls.otherErrors, 0) << "a writer was refused for another reason than sharing";
    std::printf("%s: %d writers asked while the file was open, %d of them in place, %d got in\n",
                cancelled ? "cancelled" : "done", calls.probes, calls.probesInPlace,
                calls.admitted);
    EXPECT_EQ(fileBytes(also), fileBytes(target));
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::wstring>{L"target.bin", L"also.bin"}));
  }
  // Inverted by the first run; the cancel put the second one back.
  Bytes inverted = kOriginal;
  for (std::uint8_t& byte : inverted) {
    byte = static_cast<std::uint8_t>(~byte);
  }
  EXPECT_EQ(fileBytes(target), inverted);
}

TEST_F(Win32FileServicesTest, CurrentDirectoryIsTheProcessWorkingDirectory) {
  const std::filesystem::path before = std::filesystem::current_path();
  ASSERT_TRUE(SetCurrentDirectoryW(folder.path().c_str()));
  const std::filesystem::path seen = files.currentDirectory();
  SetCurrentDirectoryW(before.c_str());
  EXPECT_TRUE(std::filesystem::equivalent(seen, folder.path()));
}

// Folders nested until the path is longer than 259 characters; removed again.
class LongFolderChain {
 public:
  explicit LongFolderChain(const std::filesystem::path& base) : path_(base.wstring()) {
    while (path_.size() <= MAX_PATH) {
      path_ += L"\\" + std::wstring(40, L'x');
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

TEST_F(Win32FileServicesTest, CurrentDirectoryLongerThan259CharactersIsEmpty) {
  const std::filesystem::path before = std::filesystem::current_path();
  const LongFolderChain chain(folder.path());
  if (SetCurrentDirectoryW(chain.path().c_str()) == FALSE) {
    GTEST_SKIP() << "this system cannot enter a folder that long";
  }
  const std::filesystem::path seen = files.currentDirectory();
  SetCurrentDirectoryW(before.c_str());
  EXPECT_TRUE(seen.empty());
}

class Win32FileFaultTest : public Win32FileServicesTest {
 protected:
  ScriptedFileCalls calls;
  Win32FileServices scriptedFiles{calls};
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
