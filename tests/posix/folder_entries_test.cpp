// The Linux layer's look at folders and files for a batch: entries and their
// kinds, a link never followed, stamps and the program's own file, each
// through the system-call table.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "fault_injector.h"
#include "files/posix/file_layer_posix.h"
#include "files/posix/system_calls.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using testing::FaultInjector;
using testing::TempFolderTest;

// A folder holding one of every kind the layer tells apart.
class FolderEntriesTest : public TempFolderTest {
 protected:
  // The base class runs first, as every path below is built on its folder. Whatever is added here
  // needs its row in kinds_, since the two are compared whole.
  void SetUp() override {
    TempFolderTest::SetUp();
    testing::writeFileBytes(folder / "photo.jpg", Bytes(5, 0x41));
    std::filesystem::create_directory(folder / "照片");
    std::filesystem::create_symlink(folder / "photo.jpg", folder / "link to file");
    std::filesystem::create_directory_symlink(folder / "照片", folder / "link to folder");
    // Creating a symlink doesn't check its target, so this one points at a name that is never
    // made.
    std::filesystem::create_symlink(folder / "gone", folder / "dangling link");
    // A failed ASSERT in SetUp keeps the test body from running, so no test goes on without the
    // pipe.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  }

  // What SetUp makes, by name. The two links with a living target are Other too: RegularFile or
  // Folder there would mean that the link was followed.
  const std::map<std::string, EntryKind> kinds_{
      {"photo.jpg", EntryKind::RegularFile}, {"照片", EntryKind::Folder},
      {"link to file", EntryKind::Other},    {"link to folder", EntryKind::Other},
      {"dangling link", EntryKind::Other},   {"pipe", EntryKind::Other}};

  // Gathers a listing by file name, so the order in which the system gives the entries doesn't
  // matter.
  std::map<std::string, EntryKind> listed() {
    std::map<std::string, EntryKind> kinds;
    const std::optional<std::vector<FolderEntry>> entries = layer.listFolder(folder);
    EXPECT_TRUE(entries.has_value());
    // A failed listing has already been reported above; the empty fallback lets the loop run
    // without reading an optional that holds nothing.
    for (const FolderEntry& entry : entries.value_or(std::vector<FolderEntry>{})) {
      EXPECT_EQ(entry.path.parent_path(), folder);
      kinds[entry.path.filename().string()] = entry.kind;
    }
    return kinds;
  }

  posix::PosixFileLayer layer;
};

TEST_F(FolderEntriesTest, ListsEveryEntryButDotsWithItsKindNoLinkFollowed) {
  // Equality of the whole maps also fails on a name too many, such as "." or "..".
  EXPECT_EQ(listed(), kinds_);
  for (const auto& [name, kind] : kinds_) {
    EXPECT_EQ(layer.entryKind(folder / name), kind) << name;
  }
  EXPECT_EQ(layer.entryKind(folder / "missing"), EntryKind::Other);
  EXPECT_EQ(layer.entryKind("/dev/null"), EntryKind::Other);
}

// What file systems without d_type give: each entry's kind is then looked
// up, a link still not followed.
dirent* readdirWithoutKinds(DIR* listing) {
  // Goes to the real table: through the installed one this function would call itself without end.
  dirent* const entry = posix::realSystemCalls().readdir(listing);
  // Null is the end of the listing or an error, and is handed on as it came.
  if (entry != nullptr) {
    entry->d_type = DT_UNKNOWN;
  }
  return entry;
}

TEST_F(FolderEntriesTest, AFileSystemThatGivesNoKindsIsAskedEntryByEntry) {
  // A copy of the whole table with one entry exchanged, so the other calls stay real.
  posix::SystemCalls calls = posix::realSystemCalls();
  calls.readdir = &readdirWithoutKinds;
  const posix::ScopedSystemCalls installed(calls);
  EXPECT_EQ(listed(), kinds_);
}

TEST_F(FolderEntriesTest, WhatCannotBeListedToItsEndGivesNothing) {
  EXPECT_FALSE(layer.listFolder(folder / "missing"));
  EXPECT_FALSE(layer.listFolder(folder / "photo.jpg"));
  // Not even a link to a folder is followed.
  EXPECT_FALSE(layer.listFolder(folder / "link to folder"));
  // An empty folder gives an empty list, not nothing. The fallback holds one entry, so a failed
  // listing can't pass as an empty one.
  EXPECT_TRUE(layer.listFolder(folder / "照片").value_or(std::vector<FolderEntry>{1}).empty());
  for (const char* call : {"openat folder", "fdopendir", "readdir"}) {
    // A new injector each time round, so that neither the count nor the fault of the call before
    // carries over. A count of 1 shows that the listing stops at the failure, with no second try.
    FaultInjector injector;
    injector.failCall(call, EIO);
    EXPECT_FALSE(layer.listFolder(folder)) << call;
    EXPECT_EQ(injector.count(call), 1u) << call;
  }
}

TEST_F(FolderEntriesTest, AFolderThatMayNotBeReadGivesNothing) {
  if (testing::runningAsRoot()) {
    GTEST_SKIP() << "root reads any folder";
  }
  ASSERT_EQ(::chmod((folder / "照片").c_str(), 0), 0);
  EXPECT_FALSE(layer.listFolder(folder / "照片"));
}

TEST_F(FolderEntriesTest, OnlyARegularFileHasAnIdentityTheSameThroughEachName) {
  const std::filesystem::path photo = folder / "photo.jpg";
  std::filesystem::create_hard_link(photo, folder / "second name");
  struct stat status {};
  ASSERT_EQ(::stat(photo.c_str(), &status), 0);
  const std::optional<files::FileIdentity> identity = layer.identityOfRegularFile(photo);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->volume, static_cast<std::uint64_t>(status.st_dev));
  EXPECT_EQ(identity->index, static_cast<std::uint64_t>(status.st_ino));
  EXPECT_EQ(identity->size, 5u);
  // Compares the optionals themselves: since identity holds a value, a second name that gave
  // nothing would fail here.
  EXPECT_EQ(layer.identityOfRegularFile(folder / "second name"), identity);
  for (const auto& [name, kind] : kinds_) {
    EXPECT_EQ(layer.identityOfRegularFile(folder / name).has_value(),
              kind == EntryKind::RegularFile)
        << name;
  }
  FaultInjector injector;
  injector.failCall("lstat", EIO);
  EXPECT_FALSE(layer.identityOfRegularFile(photo));
}

TEST(ProgramFile, IsTheRunningExecutable) {
  posix::PosixFileLayer layer;
  EXPECT_EQ(layer.programFile(), std::filesystem::canonical("/proc/self/exe"));
  FaultInjector injector;
  injector.failCall("readlink", EACCES);
  EXPECT_TRUE(layer.programFile().empty());
}

// A path longer than the first buffers that are tried.
constexpr std::size_t kLongProgramPath = 3000;
// Outside the function because the table takes a plain function pointer, which can't carry state
// of its own.
std::size_t readlinkCalls = 0;

// Keeps to readlink's contract: an answer longer than the buffer is cut without an error, no
// ending zero is written, and the count of bytes stored is returned.
ssize_t readlinkOfALongPath(const char* /*path*/, char* buffer, std::size_t size) {
  ++readlinkCalls;
  const std::string answer = "/" + std::string(kLongProgramPath - 1, 'p');
  const std::size_t length = std::min(size, answer.size());
  std::memcpy(buffer, answer.data(), length);
  return static_cast<ssize_t>(length);
}

TEST(ProgramFile, ALongPathIsGivenWhole) {
  posix::SystemCalls calls = posix::realSystemCalls();
  calls.readlink = &readlinkOfALongPath;
  const posix::ScopedSystemCalls installed(calls);
  posix::PosixFileLayer layer;
  readlinkCalls = 0;
  // With 2048 bytes the answer still fills the buffer, which can't be told from a cut one; with
  // 4096 it returns 3000, less than the buffer, and so is known to be whole.
  EXPECT_EQ(layer.programFile().native().size(), kLongProgramPath);
  // 256, 512, ... 4096.
  EXPECT_EQ(readlinkCalls, 5u);
}

}  // namespace
}  // namespace byteshift
