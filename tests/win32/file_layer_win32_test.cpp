#include "files/win32/file_layer_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "files/win32/extended_path_win32.h"
#include "files/win32/rewrite_target_win32.h"
#include "files/win32/unique_handle.h"
#include "scripted_file_calls.h"
#include "win32_test_files.h"

namespace byteshift::win32 {
namespace {

using files::FileLayer;
using files::MissingFile;
using files::TempMade;
using testing::Call;
using testing::fileBytes;
using testing::kShareAll;
using testing::namesIn;
using testing::opens;
using testing::putFile;
using testing::ScratchFolder;
using testing::ScriptedFileCalls;

constexpr char kTempName[] = ".target.bin.byteshift-abcdefghij.tmp";
constexpr wchar_t kWideTempName[] = L".target.bin.byteshift-abcdefghij.tmp";

std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The attributes the folder's listing shows, which a file being deleted on
// close still has.
DWORD listedAttributes(const std::filesystem::path& path) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return INVALID_FILE_ATTRIBUTES;
  }
  FindClose(search);
  return found.dwFileAttributes;
}

// Another program's way of opening a file.
struct Opening {
  const char* name;
  DWORD access;
  DWORD share;
};

class Win32FileLayerTest : public ::testing::Test {
 protected:
  std::unique_ptr<FileLayer::Target> openTarget(MissingFile missing = MissingFile::Refuse) {
    return layer.openTarget(target, missing);
  }
  std::unique_ptr<FileLayer::Temp> makeTemp(const FileLayer::Target& beside) {
    FileLayer::MadeTemp made = layer.makeNamedTemp(beside, kTempName);
    EXPECT_EQ(made.result, TempMade::Made);
    return std::move(made.temp);
  }

  ScratchFolder folder;
  std::filesystem::path target = folder / L"target.bin";
  std::filesystem::path tempPath = folder / kWideTempName;
  ScriptedFileCalls calls;
  Win32FileLayer layer{calls};
};

const Opening kTempOpenings[] = {
    {"ReaderSharingAll", GENERIC_READ, kShareAll},
    {"WriterSharingAll", GENERIC_WRITE, kShareAll},
    {"DeleterSharingAll", DELETE, kShareAll},
    {"ReaderSharingNothing", GENERIC_READ, 0},
};

// Named without the dot here, which Wine would show as hidden anyway.
TEST_F(Win32FileLayerTest, ATempIsHiddenKeepsEveryoneOutAndGoesWithItsHandle) {
  putFile(target, {1, 2, 3});
  const auto beside = openTarget();
  ASSERT_TRUE(beside);
  FileLayer::MadeTemp made = layer.makeNamedTemp(*beside, "target.bin.byteshift-0123456789.tmp");
  ASSERT_EQ(made.result, TempMade::Made);
  std::unique_ptr<FileLayer::Temp>& temp = made.temp;
  ASSERT_TRUE(temp);
  const std::filesystem::path plainTemp = folder / L"target.bin.byteshift-0123456789.tmp";
  const DWORD attributes = listedAttributes(plainTemp);
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << "no temp of that name";
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  for (const Opening& other : kTempOpenings) {
    EXPECT_FALSE(opens(plainTemp, other.access, other.share)) << other.name;
  }
  EXPECT_FALSE(DeleteFileW(plainTemp.c_str()));
  EXPECT_FALSE(MoveFileExW(plainTemp.c_str(), (folder / L"moved.bin").c_str(), 0));
  const Bytes bytes(1000, 7);
  EXPECT_EQ(layer.write(*temp, bytes), bytes.size());

  temp.reset();
  EXPECT_EQ(namesIn(folder.path()), std::set<std::wstring>{L"target.bin"});
  EXPECT_EQ(calls.count(Call::Delete), 0) << "deleted by name, not on close";
}

TEST_F(Win32FileLayerTest, ATempThatCannotBeMarkedIsDeletedByName) {
  const auto beside = openTarget(MissingFile::Create);
  ASSERT_TRUE(beside);
  calls.failKind = Call::SetInfo;
  calls.failTimes = 1;
  std::unique_ptr<FileLayer::Temp> temp = makeTemp(*beside);
  ASSERT_TRUE(temp);
  EXPECT_EQ(calls.failures, 1);
  temp.reset();
  EXPECT_TRUE(namesIn(folder.path()).empty());
  EXPECT_EQ(calls.count(Call::Delete), 1);
}

TEST_F(Win32FileLayerTest, ATempNeverTakesAnExistingFileOrABrokenName) {
  putFile(tempPath, {4, 5, 6});
  const auto beside = openTarget(MissingFile::Create);
  ASSERT_TRUE(beside);
  EXPECT_EQ(layer.makeNamedTemp(*beside, kTempName).result, TempMade::NameTaken);
  EXPECT_EQ(fileBytes(tempPath), (Bytes{4, 5, 6}));
  EXPECT_EQ(layer.makeNamedTemp(*beside, "\xff.tmp").result, TempMade::Failed);
  // Windows has no nameless files.
  EXPECT_EQ(layer.makeNamelessTemp(*beside).result, TempMade::Unsupported);
  EXPECT_EQ(namesIn(folder.path()), std::set<std::wstring>{kWideTempName});
}

// Closing a temp that is still marked would delete it: by the rename it
// must be there under its name, showing what the target keeps.
TEST_F(Win32FileLayerTest, InstallUnmarksTheTempBeforeItClosesAndRenamesIt) {
  putFile(target, {1, 2, 3});
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_SYSTEM));
  const auto beside = openTarget();
  ASSERT_TRUE(beside);
  std::unique_ptr<FileLayer::Temp> temp = makeTemp(*beside);
  ASSERT_TRUE(temp);
  const Bytes bytes{9, 8, 7, 6};
  ASSERT_EQ(layer.write(*temp, bytes), bytes.size());
  ASSERT_TRUE(layer.carryOverMetadata(*temp, *beside));
  ASSERT_TRUE(layer.sync(*temp));
  // Unmark, close, rename.
  calls.actAt = static_cast<int>(calls.log.size()) + 3;
  DWORD attributesAtTheRename = INVALID_FILE_ATTRIBUTES;
  calls.action = [&] { attributesAtTheRename = listedAttributes(tempPath); };
  ASSERT_TRUE(layer.install(*temp, *beside, files::FolderSync::Now));
  ASSERT_EQ(calls.log[static_cast<std::size_t>(calls.actAt - 1)], Call::Move);
  ASSERT_NE(attributesAtTheRename, INVALID_FILE_ATTRIBUTES) << "the temp was gone by the rename";
  // Wine shows every name that starts with a dot as hidden.
  EXPECT_EQ(attributesAtTheRename & ~DWORD{FILE_ATTRIBUTE_HIDDEN},
            DWORD{FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE});

  temp.reset();
  EXPECT_EQ(fileBytes(target), bytes);
  EXPECT_EQ(namesIn(folder.path()), std::set<std::wstring>{L"target.bin"});
  EXPECT_EQ(GetFileAttributesW(target.c_str()),
            DWORD{FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE});
}

TEST_F(Win32FileLayerTest, IdentityTellsTheFileAndEveryChangeToIt) {
  putFile(target, Bytes(12345, 1));
  const auto named = openTarget();
  ASSERT_TRUE(named && named->existing);
  const files::FileIdentity read = *named->existing;
  EXPECT_EQ(named->name, "target.bin");
  EXPECT_EQ(read.size, 12345u);
  std::unique_ptr<FileLayer::Source> source = layer.openSource(*named);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->identity, read);
  EXPECT_EQ(layer.identityOf(*source), read);
  EXPECT_EQ(layer.identityOfName(*named), read);
  ASSERT_TRUE(layer.close(std::move(source)));

  // Written in place with the same size: only the time of the last write tells.
  {
    const UniqueHandle file(CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
    const std::uint64_t aSecondLater = read.modified + 10'000'000u;
    FILETIME later{};
    later.dwLowDateTime = static_cast<DWORD>(aSecondLater);
    later.dwHighDateTime = static_cast<DWORD>(aSecondLater >> 32);
    ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &later));
  }
  std::optional<files::FileIdentity> now = layer.identityOfName(*named);
  ASSERT_TRUE(now);
  EXPECT_TRUE(now->sameFileAs(read));
  EXPECT_EQ(now->size, read.size);
  EXPECT_NE(now->modified, read.modified);

  // Replaced by another file of the same size.
  const std::filesystem::path other = folder / L"other.bin";
  putFile(other, Bytes(12345, 1));
  ASSERT_TRUE(MoveFileExW(other.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
  now = layer.identityOfName(*named);
  ASSERT_TRUE(now);
  EXPECT_FALSE(now->sameFileAs(read));
  EXPECT_EQ(now->volume, read.volume);

  ASSERT_TRUE(DeleteFileW(target.c_str()));
  EXPECT_EQ(layer.identityOfName(*named), std::nullopt);
}

TEST_F(Win32FileLayerTest, TwoNamesOfOneFileAreTheSameFile) {
  putFile(target, {1, 2, 3});
  const std::filesystem::path link = folder / L"link.bin";
  if (CreateHardLinkW(link.c_str(), target.c_str(), nullptr) == FALSE) {
    GTEST_SKIP() << "this file system has no hard links";
  }
  const auto first = openTarget();
  const auto second = layer.openTarget(link, MissingFile::Refuse);
  ASSERT_TRUE(first && first->existing && second && second->existing);
  EXPECT_TRUE(first->existing->sameFileAs(*second->existing));
}

TEST_F(Win32FileLayerTest, SizesPastFourGiBAreWhole) {
  constexpr std::uint64_t kSize = (std::uint64_t{1} << 32) + 5;
  {
    const UniqueHandle file(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(kSize);
    ASSERT_TRUE(SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file.get()));
  }
  const auto named = openTarget();
  ASSERT_TRUE(named && named->existing);
  EXPECT_EQ(named->existing->size, kSize);
  const std::unique_ptr<FileLayer::Source> source = layer.openSource(*named);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->identity.size, kSize);
  const FileLayer::OpenedToRead opened = layer.openToRead(target);
  ASSERT_TRUE(opened.source);
  EXPECT_EQ(opened.source->identity.size, kSize);
}

struct HolderCase {
  const char* name;
  DWORD access;  // 0: nobody holds the file
  DWORD share;
  bool sourceOpens;
  bool othersAllowWriting;
};

class HeldByAnotherHandle : public Win32FileLayerTest,
                            public ::testing::WithParamInterface<HolderCase> {};

// The target is always looked at, whoever holds it; a writer keeps the
// source from opening, and a holder that does not share writing would be
// overridden by the rename unless the probe asks first.
TEST_P(HeldByAnotherHandle, TheSourceOpensAndOthersAllowWritingAsTheHolderShares) {
  putFile(target, {1, 2, 3});
  UniqueHandle holder;
  if (GetParam().access != 0) {
    holder.reset(CreateFileW(target.c_str(), GetParam().access, GetParam().share, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.valid());
  }
  const auto named = openTarget();
  ASSERT_TRUE(named && named->existing);
  EXPECT_EQ(layer.identityOfName(*named), named->existing);
  EXPECT_EQ(layer.openSource(*named) != nullptr, GetParam().sourceOpens);
  EXPECT_EQ(layer.othersAllowWriting(*named), GetParam().othersAllowWriting);
}

INSTANTIATE_TEST_SUITE_P(
    Holders, HeldByAnotherHandle,
    ::testing::Values(HolderCase{"Nobody", 0, 0, true, true},
                      HolderCase{"ReaderSharingAll", GENERIC_READ, kShareAll, true, true},
                      HolderCase{"ReaderSharingReadAndWrite", GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, true, true},
                      HolderCase{"ReaderSharingRead", GENERIC_READ, FILE_SHARE_READ, true, false},
                      HolderCase{"ReaderSharingReadAndDelete", GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE, true, false},
                      HolderCase{"ReaderSharingNothing", GENERIC_READ, 0, false, false},
                      HolderCase{"WriterSharingAll", GENERIC_WRITE, kShareAll, false, true},
                      HolderCase{"WriterSharingRead", GENERIC_WRITE, FILE_SHARE_READ, false, false},
                      HolderCase{"AttributeReaderSharingNothing", FILE_READ_ATTRIBUTES, 0, true,
                                 true}),
    [](const ::testing::TestParamInfo<HolderCase>& row) { return row.param.name; });

const Opening kSourceOpenings[] = {
    {"WriterSharingAll", GENERIC_WRITE, kShareAll},
    {"DeleterSharingAll", DELETE, kShareAll},
    {"ReaderSharingNothing", GENERIC_READ, 0},
    {"ReaderNotSharingRead", GENERIC_READ, FILE_SHARE_WRITE | FILE_SHARE_DELETE},
};

TEST_F(Win32FileLayerTest, AnOpenSourceLetsReadersInAndNothingElse) {
  putFile(target, {1, 2, 3});
  const auto named = openTarget();
  ASSERT_TRUE(named);
  std::unique_ptr<FileLayer::Source> source = layer.openSource(*named);
  ASSERT_TRUE(source);
  EXPECT_TRUE(opens(target, GENERIC_READ, kShareAll));
  EXPECT_TRUE(opens(target, GENERIC_READ, FILE_SHARE_READ));
  EXPECT_TRUE(opens(target, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
  for (const Opening& other : kSourceOpenings) {
    EXPECT_FALSE(opens(target, other.access, other.share)) << other.name;
  }
  const std::filesystem::path other = folder / L"other.bin";
  putFile(other, {4});
  EXPECT_FALSE(MoveFileExW(other.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(MoveFileExW(target.c_str(), (folder / L"away.bin").c_str(), 0));
  EXPECT_FALSE(DeleteFileW(target.c_str()));

  ASSERT_TRUE(layer.close(std::move(source)));
  EXPECT_TRUE(opens(target, GENERIC_WRITE, 0));
}

TEST_F(Win32FileLayerTest, TheSweepRemovesADeadTempAndLeavesALiveOne) {
  putFile(target, {1, 2, 3});
  const auto named = openTarget();
  ASSERT_TRUE(named);
  // Another command's temp, alive in this process, and one a killed run left.
  FileCalls otherCalls;
  Win32FileLayer otherLayer(otherCalls);
  FileLayer::MadeTemp live =
      otherLayer.makeNamedTemp(*named, ".target.bin.byteshift-live000000.tmp");
  ASSERT_EQ(live.result, TempMade::Made);
  putFile(folder / L".target.bin.byteshift-dead000000.tmp", {4});

  const std::vector<std::string> names = layer.namesBeside(*named);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"target.bin", ".target.bin.byteshift-dead000000.tmp",
                                   ".target.bin.byteshift-live000000.tmp"}));
  for (const std::string& name : names) {
    if (name != "target.bin") {
      layer.removeIfStale(*named, name);
    }
  }
  EXPECT_EQ(namesIn(folder.path()),
            (std::set<std::wstring>{L"target.bin", L".target.bin.byteshift-live000000.tmp"}));
  EXPECT_EQ(calls.count(Call::Delete), 2) << "a live temp's clash is not retried";
  live.temp.reset();
  EXPECT_EQ(namesIn(folder.path()), std::set<std::wstring>{L"target.bin"});
}

TEST_F(Win32FileLayerTest, NamesBesideAreUtf8AndOnlyFiles) {
  putFile(target, {1});
  putFile(folder / L"测试😀.txt", {2});
  ASSERT_TRUE(CreateDirectoryW((folder / L"子文件夹").c_str(), nullptr));
  const auto named = openTarget();
  ASSERT_TRUE(named);
  const std::vector<std::string> names = layer.namesBeside(*named);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"target.bin", utf8(u8"测试😀.txt")}));

  const auto chinese = layer.openTarget(folder / L"测试😀.txt", MissingFile::Refuse);
  ASSERT_TRUE(chinese);
  EXPECT_EQ(chinese->name, utf8(u8"测试😀.txt"));
}

struct BudgetCase {
  const char* name;
  std::wstring folder;
  std::size_t longest;
};

class LongestTempName : public Win32FileLayerTest,
                        public ::testing::WithParamInterface<BudgetCase> {};

// What the folder, in the "\\?\" form, and its separator leave of the 32,767
// characters, counted in UTF-16 units; and never more than one name takes.
TEST_P(LongestTempName, IsWhatThePathLimitLeaves) {
  Win32Target beside;
  beside.folder = GetParam().folder;
  EXPECT_EQ(layer.longestTempName(beside), GetParam().longest);
}

// A folder of that many UTF-16 units in all, "\\?\C:\" included.
std::wstring folderOfLength(std::size_t length, const std::wstring& part = L"x") {
  std::wstring folder = L"\\\\?\\C:\\";
  while (folder.size() + part.size() <= length) {
    folder += part;
  }
  folder.resize(length, L'x');
  return folder;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LongestTempName,
    ::testing::Values(
        BudgetCase{"Root", L"\\\\?\\C:\\", 255}, BudgetCase{"Short", L"\\\\?\\C:\\a", 255},
        BudgetCase{"PastMaxPath", folderOfLength(1000), 255},
        BudgetCase{"LeavingOneName", folderOfLength(kLongestExtendedPath - 256), 255},
        BudgetCase{"LeavingLessThanAName", folderOfLength(kLongestExtendedPath - 101), 100},
        // 😀 takes two units.
        BudgetCase{"Chinese", folderOfLength(kLongestExtendedPath - 51, L"测试😀"), 50},
        BudgetCase{"LeavingOne", folderOfLength(kLongestExtendedPath - 2), 1},
        BudgetCase{"LeavingNone", folderOfLength(kLongestExtendedPath - 1), 0},
        BudgetCase{"PastTheLimit", folderOfLength(kLongestExtendedPath + 300), 0}),
    [](const ::testing::TestParamInfo<BudgetCase>& row) { return row.param.name; });

// Past MAX_PATH too, where the calls take the "\\?\" form only.
TEST_F(Win32FileLayerTest, ATempOfTheLongestNameFillsOneNameExactly) {
  std::wstring deep = L"\\\\?\\" + folder.path().wstring();
  while (deep.size() < 4 + 300) {
    deep += L"\\" + std::wstring(50, L'd');
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
  }
  const auto named = layer.openTarget(deep.substr(4) + L"\\t.bin", MissingFile::Create);
  ASSERT_TRUE(named);
  const std::size_t longest = layer.longestTempName(*named);
  ASSERT_EQ(longest, kLongestComponent);
  const std::string name = "." + std::string(longest - 1, 'n');
  FileLayer::MadeTemp made = layer.makeNamedTemp(*named, name);
  ASSERT_EQ(made.result, TempMade::Made);
  const std::wstring path = deep + L"\\" + std::wstring(name.begin(), name.end());
  EXPECT_NE(listedAttributes(path), INVALID_FILE_ATTRIBUTES);
  made.temp.reset();
  EXPECT_EQ(listedAttributes(path), INVALID_FILE_ATTRIBUTES);
  for (; deep.size() > 4 + folder.path().wstring().size(); deep.resize(deep.rfind(L'\\'))) {
    EXPECT_TRUE(RemoveDirectoryW(deep.c_str()));
  }
}

struct TargetCase {
  const char* name;
  std::filesystem::path (*path)(const ScratchFolder&);
  MissingFile missing;
  bool found;
  bool exists;
};

class OpensTarget : public Win32FileLayerTest, public ::testing::WithParamInterface<TargetCase> {
 protected:
  void SetUp() override {
    putFile(folder / L"file.bin", {1});
    putFile(folder / L"read-only.bin", {1});
    ASSERT_TRUE(SetFileAttributesW((folder / L"read-only.bin").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CreateDirectoryW((folder / L"folder").c_str(), nullptr));
  }
};

TEST_P(OpensTarget, OnlyForAWritableFileOnADiskOrANewNameInAFolder) {
  const auto named = layer.openTarget(GetParam().path(folder), GetParam().missing);
  EXPECT_EQ(named != nullptr, GetParam().found);
  if (named) {
    EXPECT_EQ(named->existing.has_value(), GetParam().exists);
  }
}

std::filesystem::path existingFile(const ScratchFolder& in) { return in / L"file.bin"; }
std::filesystem::path missingFile(const ScratchFolder& in) { return in / L"new.bin"; }
std::filesystem::path inMissingFolder(const ScratchFolder& in) { return in / L"none" / L"new.bin"; }
std::filesystem::path readOnlyFile(const ScratchFolder& in) { return in / L"read-only.bin"; }
std::filesystem::path aFolder(const ScratchFolder& in) { return in / L"folder"; }
std::filesystem::path nulDevice(const ScratchFolder& /*in*/) { return L"NUL"; }
std::filesystem::path noPath(const ScratchFolder& /*in*/) { return {}; }

INSTANTIATE_TEST_SUITE_P(
    Paths, OpensTarget,
    ::testing::Values(
        TargetCase{"ExistingFile", existingFile, MissingFile::Refuse, true, true},
        TargetCase{"ExistingFileToCreate", existingFile, MissingFile::Create, true, true},
        TargetCase{"MissingFile", missingFile, MissingFile::Refuse, false, false},
        TargetCase{"MissingFileToCreate", missingFile, MissingFile::Create, true, false},
        TargetCase{"InMissingFolder", inMissingFolder, MissingFile::Create, false, false},
        TargetCase{"ReadOnly", readOnlyFile, MissingFile::Create, false, false},
        TargetCase{"Folder", aFolder, MissingFile::Create, false, false},
        TargetCase{"Device", nulDevice, MissingFile::Create, false, false},
        TargetCase{"NoPath", noPath, MissingFile::Create, false, false}),
    [](const ::testing::TestParamInfo<TargetCase>& row) { return row.param.name; });

TEST_F(Win32FileLayerTest, ADeviceIsNotReadAsAFile) {
  const FileLayer::OpenedToRead opened = layer.openToRead(L"NUL");
  EXPECT_EQ(opened.status, ReadStatus::Failed);
  EXPECT_FALSE(opened.source);
}

// Fails the system's generator and the counter too.
class NoRandomness final : public FileCalls {
 public:
  NTSTATUS genRandom(UCHAR* /*bytes*/, ULONG /*size*/) override {
    return static_cast<NTSTATUS>(0xc0000001u);
  }
  BOOL queryCounter(LARGE_INTEGER* counter) override {
    counter->QuadPart = 0;
    return FALSE;
  }
};

TEST_F(Win32FileLayerTest, RandomBytesDifferFromCallToCallEvenWithoutTheGenerator) {
  NoRandomness none;
  Win32FileLayer withoutRandomness(none);
  for (FileLayer* source :
       {static_cast<FileLayer*>(&layer), static_cast<FileLayer*>(&withoutRandomness)}) {
    std::set<std::array<std::uint8_t, 10>> seen;
    for (int i = 0; i < 100; ++i) {
      std::array<std::uint8_t, 10> bytes{};
      source->fillRandom(bytes);
      seen.insert(bytes);
    }
    EXPECT_EQ(seen.size(), 100u);
  }
  EXPECT_EQ(calls.count(Call::Random), 100);
  EXPECT_EQ(calls.count(Call::Counter), 0);
}

TEST_F(Win32FileLayerTest, TheCounterStandsInForAFailedGenerator) {
  calls.failKind = Call::Random;
  calls.failTimes = 2;
  std::array<std::uint8_t, 10> first{};
  std::array<std::uint8_t, 10> second{};
  layer.fillRandom(first);
  layer.fillRandom(second);
  EXPECT_NE(first, second);
  EXPECT_EQ(calls.count(Call::Counter), 2);
}

// Puts the working directory back as it was when the test leaves, before its
// folder goes.
class SavedWorkingDirectory {
 public:
  SavedWorkingDirectory() : saved_(std::filesystem::current_path()) {}
  ~SavedWorkingDirectory() { std::filesystem::current_path(saved_); }
  SavedWorkingDirectory(const SavedWorkingDirectory&) = delete;
  SavedWorkingDirectory& operator=(const SavedWorkingDirectory&) = delete;

 private:
  std::filesystem::path saved_;
};

TEST_F(Win32FileLayerTest, OnlyAFileIsARegularFile) {
  putFile(target, {1, 2, 3});
  const std::filesystem::path inner = folder / L"照片";
  std::filesystem::create_directory(inner);
  EXPECT_TRUE(layer.isRegularFile(target));
  EXPECT_FALSE(layer.isRegularFile(inner));
  EXPECT_FALSE(layer.isRegularFile(folder / L"missing.bin"));
  EXPECT_FALSE(layer.isRegularFile(inner / L"missing.bin"));
  EXPECT_EQ(calls.count(Call::GetAttributes), 4);

  calls.failKind = Call::GetAttributes;
  calls.failTimes = 1;
  EXPECT_FALSE(layer.isRegularFile(target));
}

// What a journal finds the file by, whatever the working directory is then.
TEST_F(Win32FileLayerTest, ATargetKnowsItsWholePathInUtf8) {
  const SavedWorkingDirectory saved;
  const std::filesystem::path inner = folder / L"照片";
  std::filesystem::create_directory(inner);
  putFile(inner / L"猫.bin", {1});
  ASSERT_TRUE(SetCurrentDirectoryW(folder.path().c_str()));
  const auto named = layer.openTarget(L"照片\\猫.bin", MissingFile::Refuse);
  ASSERT_TRUE(named);
  const std::u8string whole = (folder / L"照片" / L"猫.bin").u8string();
  const std::string expected(whole.begin(), whole.end());
  EXPECT_EQ(named->path, expected);

  calls.failKind = Call::FullPath;
  calls.failTimes = 1;
  EXPECT_FALSE(layer.openTarget(inner / L"猫.bin", MissingFile::Refuse));
}

TEST_F(Win32FileLayerTest, EnteringAFolderMakesItTheWorkingDirectoryOrLeavesItWhereItWas) {
  const SavedWorkingDirectory saved;
  const std::filesystem::path inner = folder / L"照片";
  std::filesystem::create_directory(inner);
  putFile(target, {1});

  EXPECT_TRUE(layer.enterFolder(inner));
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), inner));
  EXPECT_TRUE(std::filesystem::equivalent(layer.currentDirectory(), inner));

  EXPECT_FALSE(layer.enterFolder(folder / L"missing"));
  EXPECT_FALSE(layer.enterFolder(target));
  calls.failKind = Call::EnterFolder;
  calls.failTimes = 1;
  EXPECT_FALSE(layer.enterFolder(folder.path()));
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), inner));
  EXPECT_EQ(calls.count(Call::EnterFolder), 4);
}

}  // namespace
}  // namespace byteshift::win32
