#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files/win32/file_layer_win32.h"
#include "files/win32/unique_handle.h"
#include "scripted_file_calls.h"
#include "win32_test_files.h"

namespace byteshift::win32 {
namespace {

using files::FileLayer;
using files::TempMade;
using testing::Call;
using testing::fileBytes;
using testing::kShareAll;
using testing::namesIn;
using testing::opens;
using testing::putFile;
using testing::ScratchFolder;
using testing::ScriptedFileCalls;

constexpr char kName[] = "byteshift-abcdefghij.journal";
constexpr wchar_t kWideName[] = L"byteshift-abcdefghij.journal";

// The calls, with the owner of every file read as Everyone's (S-1-1-0).
class OwnedByEveryoneCalls final : public ScriptedFileCalls {
 public:
  DWORD getOwner(HANDLE file, PSID* owner, PSECURITY_DESCRIPTOR* descriptor) override {
    const DWORD read = ScriptedFileCalls::getOwner(file, owner, descriptor);
    *owner = everyone_.data();
    return read;
  }

 private:
  std::array<BYTE, 12> everyone_{SID_REVISION, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
};

// The calls, with the file or folder at one path shown as a reparse point (a
// symbolic link or a junction) when it is opened as one. Wine shows its own
// symbolic links as what they point to, so only this can stand in for one.
class ReparsePointCalls final : public ScriptedFileCalls {
 public:
  // link is a whole path; the layer opens it in its "\\?\" form.
  explicit ReparsePointCalls(const std::filesystem::path& link)
      : link_(link.empty() ? std::wstring() : L"\\\\?\\" + link.wstring()) {}

  HANDLE createFile(const wchar_t* path, DWORD wanted, DWORD share, DWORD disposition,
                    DWORD flags) override {
    const HANDLE file = ScriptedFileCalls::createFile(path, wanted, share, disposition, flags);
    if (link_ == path && (flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0) {
      links_.insert(file);
    }
    return file;
  }
  BOOL getFileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) override {
    const BOOL got = ScriptedFileCalls::getFileInformation(file, information);
    if (links_.count(file) != 0) {
      information->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    }
    return got;
  }
  BOOL closeFile(HANDLE file) override {
    links_.erase(file);
    return ScriptedFileCalls::closeFile(file);
  }

 private:
  std::wstring link_;
  std::set<HANDLE> links_;
};

class JournalFileTest : public ::testing::Test {
 protected:
  std::unique_ptr<FileLayer::Journal> make(FileLayer& with, const std::string& name = kName) {
    FileLayer::MadeJournal made = with.makeJournal(name);
    EXPECT_EQ(made.result, TempMade::Made);
    return std::move(made.journal);
  }
  std::set<std::string> names() {
    const std::optional<std::vector<std::string>> listed = layer.journalNames();
    EXPECT_TRUE(listed) << "the folder could not be looked into";
    return listed ? std::set<std::string>(listed->begin(), listed->end()) : std::set<std::string>{};
  }

  ScratchFolder scratch;
  // Made by the first journal.
  std::filesystem::path folder = scratch / L"日志";
  std::filesystem::path journal = folder / kWideName;
  ScriptedFileCalls calls;
  Win32FileLayer layer{calls, {folder}};
};

TEST_F(JournalFileTest, AJournalSharesNothingAndStaysOnTheDiskUntilRemoved) {
  EXPECT_TRUE(names().empty()) << "no folder yet";
  std::unique_ptr<FileLayer::Journal> made = make(layer);
  ASSERT_TRUE(made);
  EXPECT_EQ(namesIn(folder), std::set<std::wstring>{kWideName});
  EXPECT_EQ(names(), std::set<std::string>{kName});
  for (const DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_WRITE}, DWORD{DELETE}}) {
    EXPECT_FALSE(opens(journal, access, kShareAll)) << access;
  }
  EXPECT_FALSE(DeleteFileW(journal.c_str()));
  EXPECT_FALSE(MoveFileExW(folder.c_str(), (scratch / L"moved").c_str(), 0))
      << "the folder was renamed under a journal";

  const Bytes bytes{1, 2, 3, 4, 5};
  ASSERT_EQ(layer.writeJournal(*made, 10, bytes), bytes.size());
  ASSERT_TRUE(layer.syncJournal(*made));
  Bytes back(20, 0xee);
  ASSERT_EQ(layer.readJournal(*made, 8, back), 7u);
  EXPECT_EQ(Bytes(back.begin(), back.begin() + 7), (Bytes{0, 0, 1, 2, 3, 4, 5}));
  made.reset();
  ASSERT_EQ(fileBytes(journal), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5}));

  // A dead command's, opened again; held now, as the maker held it.
  std::unique_ptr<FileLayer::Journal> found = layer.openJournal(kName);
  ASSERT_TRUE(found);
  FileCalls otherCalls;
  Win32FileLayer other(otherCalls, {folder});
  EXPECT_FALSE(other.openJournal(kName)) << "a held journal was taken for a dead one's";
  EXPECT_FALSE(opens(journal, GENERIC_READ, kShareAll));
  Bytes again(5);
  ASSERT_EQ(layer.readJournal(*found, 10, again), 5u);
  EXPECT_EQ(again, bytes);
  ASSERT_TRUE(layer.removeJournal(std::move(found)));
  EXPECT_TRUE(namesIn(folder).empty());
  EXPECT_TRUE(names().empty());
}

TEST_F(JournalFileTest, ANewJournalNeverTakesAnExistingFileOrABrokenName) {
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  putFile(journal, {4, 5, 6});
  EXPECT_EQ(layer.makeJournal(kName).result, TempMade::NameTaken);
  EXPECT_EQ(fileBytes(journal), (Bytes{4, 5, 6}));
  EXPECT_EQ(layer.makeJournal("\xff.journal").result, TempMade::Failed);
  EXPECT_EQ(namesIn(folder), std::set<std::wstring>{kWideName});
}

// What may stand where a journal is looked for.
struct FoundFile {
  const char* name;
  // Puts it there; false when this system cannot.
  std::function<bool(const std::filesystem::path& journal, const ScratchFolder& scratch)> put;
  bool reparsePoint;
  bool opened;
};

bool putPlainFile(const std::filesystem::path& journal, const ScratchFolder& /*scratch*/) {
  putFile(journal, {7, 7, 7});
  return true;
}

const FoundFile kFoundFiles[] = {
    {"ADeadCommandsJournal", putPlainFile, false, true},
    {"AFolder",
     [](const std::filesystem::path& journal, const ScratchFolder&) {
       return CreateDirectoryW(journal.c_str(), nullptr) != FALSE;
     },
     false, false},
    {"AFileWithTwoNames",
     [](const std::filesystem::path& journal, const ScratchFolder& scratch) {
       putPlainFile(journal, scratch);
       return CreateHardLinkW((scratch / L"other name").c_str(), journal.c_str(), nullptr) != FALSE;
     },
     false, false},
    {"ALink", putPlainFile, true, false},
    {"NothingThere", [](const std::filesystem::path&, const ScratchFolder&) { return true; }, false,
     false},
};

class FoundInTheFolder : public JournalFileTest, public ::testing::WithParamInterface<FoundFile> {};

TEST_P(FoundInTheFolder, IsOpenedOnlyWhenItIsAPlainFileOfOneName) {
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  if (!GetParam().put(journal, scratch)) {
    GTEST_SKIP() << "this system cannot make one";
  }
  const std::set<std::wstring> before = namesIn(folder);
  ReparsePointCalls linked(GetParam().reparsePoint ? journal : std::filesystem::path());
  Win32FileLayer looking(linked, {folder});
  std::unique_ptr<FileLayer::Journal> found = looking.openJournal(kName);
  EXPECT_EQ(found != nullptr, GetParam().opened);
  found.reset();
  EXPECT_EQ(namesIn(folder), before) << "what was refused was not left as it was";
}

INSTANTIATE_TEST_SUITE_P(Files, FoundInTheFolder, ::testing::ValuesIn(kFoundFiles),
                         [](const ::testing::TestParamInfo<FoundFile>& row) {
                           return row.param.name;
                         });

// The owner of a file this process made is this process's user, under Wine
// too; another owner, or none that can be read, is not ours.
TEST_F(JournalFileTest, OnlyAJournalThatIsShownToBeOursIsOpenedOrMade) {
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  putFile(journal, {7});
  OwnedByEveryoneCalls everyone;
  Win32FileLayer forged(everyone, {folder});
  EXPECT_FALSE(forged.openJournal(kName));
  EXPECT_EQ(everyone.count(Call::GetOwner), 1);
  EXPECT_EQ(forged.makeJournal("byteshift-bbbbbbbbbb.journal").result, TempMade::Failed);

  calls.failKind = Call::GetOwner;
  calls.failTimes = 2;
  calls.failError = ERROR_NOT_SUPPORTED;
  EXPECT_FALSE(layer.openJournal(kName));
  EXPECT_EQ(layer.makeJournal("byteshift-cccccccccc.journal").result, TempMade::Failed);
  EXPECT_EQ(calls.failures, 2);
  // Neither the one refused nor the ones that could not be shown to be ours.
  EXPECT_EQ(namesIn(folder), std::set<std::wstring>{kWideName});
  EXPECT_EQ(fileBytes(journal), Bytes{7});
  EXPECT_TRUE(layer.openJournal(kName));
}

// A junction or a link would lead wherever its maker chose.
TEST_F(JournalFileTest, TheFolderMustBeARealFolder) {
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  putFile(journal, {1});
  ReparsePointCalls linked(folder);
  Win32FileLayer throughALink(linked, {folder});
  EXPECT_EQ(throughALink.journalNames(), std::vector<std::string>{});
  EXPECT_FALSE(throughALink.openJournal(kName));
  EXPECT_EQ(throughALink.makeJournal("byteshift-bbbbbbbbbb.journal").result, TempMade::Failed);
  EXPECT_EQ(namesIn(folder), std::set<std::wstring>{kWideName});
  EXPECT_EQ(names(), std::set<std::string>{kName});

  ASSERT_TRUE(DeleteFileW(journal.c_str()) && RemoveDirectoryW(folder.c_str()));
  putFile(folder, {2});
  EXPECT_EQ(layer.journalNames(), std::vector<std::string>{});
  EXPECT_FALSE(layer.openJournal(kName));
  EXPECT_EQ(layer.makeJournal(kName).result, TempMade::Failed);
  EXPECT_EQ(fileBytes(folder), Bytes{2});
}

// A journal of any file may be in a folder that cannot be looked into now;
// one that is not there holds none.
TEST_F(JournalFileTest, AFolderThatCannotBeListedIsNotTakenForAnEmptyOne) {
  EXPECT_EQ(layer.journalNames(), std::vector<std::string>{});
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  putFile(journal, {1});
  struct Fault {
    Call call;
    DWORD error;
  };
  for (const Fault fault :
       {Fault{Call::Create, ERROR_ACCESS_DENIED}, Fault{Call::GetInfo, ERROR_WRITE_FAULT},
        Fault{Call::FindFirst, ERROR_ACCESS_DENIED}, Fault{Call::FindNext, ERROR_WRITE_FAULT}}) {
    SCOPED_TRACE(static_cast<int>(fault.call));
    calls = ScriptedFileCalls{};
    calls.failKind = fault.call;
    calls.failTimes = 100;
    calls.failError = fault.error;
    EXPECT_EQ(layer.journalNames(), std::nullopt);
  }
  calls = ScriptedFileCalls{};
  EXPECT_EQ(layer.journalNames(), std::vector<std::string>{kName});
}

TEST_F(JournalFileTest, AJournalWhoseHandleCannotDeleteItIsDeletedByName) {
  std::unique_ptr<FileLayer::Journal> made = make(layer);
  ASSERT_TRUE(made);
  calls.failKind = Call::SetInfo;
  calls.failTimes = 1;
  ASSERT_TRUE(layer.removeJournal(std::move(made)));
  EXPECT_EQ(calls.failures, 1);
  EXPECT_EQ(calls.count(Call::Delete), 1);
  EXPECT_TRUE(namesIn(folder).empty());
}

// Restores the variable as it was.
class SavedVariable {
 public:
  explicit SavedVariable(const wchar_t* name) : name_(name) {
    std::wstring value(32767, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), 32767);
    if (length > 0) {
      value.resize(length);
      value_ = value;
    }
  }
  ~SavedVariable() { SetEnvironmentVariableW(name_, value_ ? value_->c_str() : nullptr); }
  SavedVariable(const SavedVariable&) = delete;
  SavedVariable& operator=(const SavedVariable&) = delete;

 private:
  const wchar_t* name_;
  std::optional<std::wstring> value_;
};

TEST_F(JournalFileTest, WithoutAFolderGivenTheyGoToTheUsersLocalApplicationData) {
  const SavedVariable saved(L"LOCALAPPDATA");
  ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", scratch.path().c_str()));
  FileCalls plainCalls;
  Win32FileLayer plain(plainCalls);
  ASSERT_TRUE(make(plain));
  EXPECT_EQ(namesIn(scratch / L"byteshift"), std::set<std::wstring>{kWideName});

  // Not a whole path, or none: no folder, and no journal.
  for (const wchar_t* value : {L"relative\\folder", static_cast<const wchar_t*>(nullptr)}) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", value));
    EXPECT_EQ(plain.journalNames(), std::vector<std::string>{});
    EXPECT_EQ(plain.makeJournal("byteshift-bbbbbbbbbb.journal").result, TempMade::Failed);
  }
  EXPECT_EQ(namesIn(scratch.path()), std::set<std::wstring>{L"byteshift"});
}

}  // namespace
}  // namespace byteshift::win32
