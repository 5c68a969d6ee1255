// The Windows layer's look at folders and files for a batch: entries and
// their kinds, a reparse point never followed, identities and the program's
// own file, each through the call table.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <string>

#include "files/win32/file_layer_win32.h"
#include "scripted_file_calls.h"
#include "win32_test_files.h"

namespace byteshift::win32 {
namespace {

using testing::Call;
using testing::putFile;
using testing::ScratchFolder;
using testing::ScriptedFileCalls;

// Calls that show the entry named "junction" as a junction, as the file
// system would: a folder that is a reparse point. Wine makes none itself.
class CallsWithAJunction : public ScriptedFileCalls {
 public:
  HANDLE findFirstFile(const wchar_t* pattern, WIN32_FIND_DATAW* found) override {
    const HANDLE search = ScriptedFileCalls::findFirstFile(pattern, found);
    markJunction(*found);
    return search;
  }
  BOOL findNextFile(HANDLE search, WIN32_FIND_DATAW* found) override {
    const BOOL next = ScriptedFileCalls::findNextFile(search, found);
    markJunction(*found);
    return next;
  }
  BOOL getFileAttributes(const wchar_t* path, WIN32_FILE_ATTRIBUTE_DATA* attributes) override {
    const BOOL got = ScriptedFileCalls::getFileAttributes(path, attributes);
    if (std::filesystem::path(path).filename() == L"junction") {
      attributes->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    }
    return got;
  }

 private:
  static void markJunction(WIN32_FIND_DATAW& found) {
    if (std::wcscmp(found.cFileName, L"junction") == 0) {
      found.dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    }
  }
};

class FolderEntriesWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    putFile(folder / L"照片.jpg", {1, 2, 3, 4, 5});
    std::filesystem::create_directory(folder / L"相册");
    std::filesystem::create_directory(folder / L"junction");
    putFile(folder / L"junction" / L"inside.jpg", {1});
  }

  std::map<std::wstring, EntryKind> listed(const std::filesystem::path& path) {
    std::map<std::wstring, EntryKind> kinds;
    const std::optional<std::vector<FolderEntry>> entries = layer.listFolder(path);
    EXPECT_TRUE(entries.has_value());
    for (const FolderEntry& entry : entries.value_or(std::vector<FolderEntry>{})) {
      EXPECT_TRUE(std::filesystem::equivalent(entry.path.parent_path(), path));
      kinds[entry.path.filename().wstring()] = entry.kind;
    }
    return kinds;
  }

  ScratchFolder folder;
  CallsWithAJunction calls;
  Win32FileLayer layer{calls};
};

TEST_F(FolderEntriesWin32Test, ListsEveryEntryButDotsWithItsKindNoReparsePointFollowed) {
  const std::map<std::wstring, EntryKind> kinds{{L"照片.jpg", EntryKind::RegularFile},
                                                {L"相册", EntryKind::Folder},
                                                {L"junction", EntryKind::Other}};
  EXPECT_EQ(listed(folder.path()), kinds);
  EXPECT_EQ(listed(folder / L"相册"), (std::map<std::wstring, EntryKind>{}));
  for (const auto& [name, kind] : kinds) {
    EXPECT_EQ(layer.entryKind(folder / name), kind);
  }
  EXPECT_EQ(layer.entryKind(folder / L"missing"), EntryKind::Other);
  EXPECT_EQ(layer.entryKind(L"\\\\.\\NUL"), EntryKind::Other);
}

TEST_F(FolderEntriesWin32Test, WhatCannotBeListedToItsEndGivesNothing) {
  EXPECT_FALSE(layer.listFolder(folder / L"missing"));
  EXPECT_FALSE(layer.listFolder(folder / L"照片.jpg"));
  // Searching through a junction would list where it points.
  const int searchesBefore = calls.count(Call::FindFirst);
  EXPECT_FALSE(layer.listFolder(folder / L"junction"));
  EXPECT_EQ(calls.count(Call::FindFirst), searchesBefore);
  for (const Call call : {Call::GetAttributes, Call::FindFirst, Call::FindNext}) {
    calls.failKind = call;
    calls.failTimes = 1;
    calls.failures = 0;
    EXPECT_FALSE(layer.listFolder(folder.path())) << static_cast<int>(call);
  }
  // Every search that began was ended.
  EXPECT_EQ(calls.count(Call::FindClose), calls.count(Call::FindFirst) - 1);
}

TEST_F(FolderEntriesWin32Test, OnlyARegularFileHasAnIdentityTheSameThroughEachName) {
  const std::filesystem::path photo = folder / L"照片.jpg";
  const std::optional<files::FileIdentity> identity = layer.identityOfRegularFile(photo);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->size, 5u);
  const std::filesystem::path second = folder / L"second name.jpg";
  if (CreateHardLinkW(second.c_str(), photo.c_str(), nullptr) != FALSE) {
    const std::optional<files::FileIdentity> again = layer.identityOfRegularFile(second);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->sameFileAs(*identity));
  }
  EXPECT_FALSE(layer.identityOfRegularFile(folder / L"相册"));
  EXPECT_FALSE(layer.identityOfRegularFile(folder / L"missing.jpg"));
  EXPECT_FALSE(layer.identityOfRegularFile(L"\\\\.\\NUL"));
  calls.failKind = Call::GetInfo;
  calls.failTimes = 1;
  EXPECT_FALSE(layer.identityOfRegularFile(photo));
}

TEST(ProgramFileWin32, IsTheRunningExecutable) {
  ScriptedFileCalls calls;
  Win32FileLayer layer{calls};
  std::wstring self(MAX_PATH, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  EXPECT_EQ(layer.programFile(), std::filesystem::path(self));
  calls.failKind = Call::ModuleFileName;
  calls.failTimes = 1;
  EXPECT_TRUE(layer.programFile().empty());
}

// A program in a folder far past MAX_PATH, as Windows names it to a buffer
// that is too small: cut to fit, the whole buffer filled.
class CallsInALongFolder : public ScriptedFileCalls {
 public:
  static constexpr std::size_t kLength = 1000;
  int asked = 0;
  DWORD getModuleFileName(wchar_t* buffer, DWORD size) override {
    ++asked;
    const std::wstring path = L"C:\\" + std::wstring(kLength - 3, L'p');
    const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
    std::wmemcpy(buffer, path.data(), copied);
    buffer[copied] = L'\0';
    return copied == path.size() ? static_cast<DWORD>(copied) : size;
  }
};

TEST(ProgramFileWin32, ALongPathIsGivenWhole) {
  CallsInALongFolder calls;
  Win32FileLayer layer{calls};
  EXPECT_EQ(layer.programFile().native().size(), CallsInALongFolder::kLength);
  // 260, 520, 1040.
  EXPECT_EQ(calls.asked, 3);
}

}  // namespace
}  // namespace byteshift::win32
