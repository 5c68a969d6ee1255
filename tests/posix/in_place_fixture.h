#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fault_injector.h"
#include "files/posix/file_services_posix.h"
#include "rewrite_fixture.h"
#include "temp_folder.h"

namespace byteshift::testing {

// A file with three names, two in its folder and one in a folder beside
// them, another file in the folder, and a journals' folder of the test's
// own, still to be made by the first command that needs it.
class InPlaceTest : public TempFolderTest {
 protected:
  static constexpr std::size_t kSmallChunk = 4096;

  void SetUp() override {
    TempFolderTest::SetUp();
    std::string pattern =
        (std::filesystem::temp_directory_path() / "byteshift-state-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    stateRoot = pattern;
    journals = stateRoot / "byteshift";
    path = folder / "photo.jpg";
    other = folder / "notes.txt";
    original = patternBytes(3 * kSmallChunk + 100);
    writeFileBytes(path, original, 0640);
    std::filesystem::create_hard_link(path, folder / "also.jpg");
    std::filesystem::create_directory(folder / "album");
    std::filesystem::create_hard_link(path, folder / "album" / "elsewhere.jpg");
    writeFileBytes(other, patternBytes(1000));
    inode = inodeOf(path);
  }

  void TearDown() override {
    std::error_code ignored;
    ::chmod(journals.c_str(), 0700);
    std::filesystem::remove_all(stateRoot, ignored);
    TempFolderTest::TearDown();
  }

  std::vector<std::filesystem::path> names() const {
    return {path, folder / "also.jpg", folder / "album" / "elsewhere.jpg"};
  }

  static ino_t inodeOf(const std::filesystem::path& name) {
    struct stat status {};
    return ::stat(name.c_str(), &status) == 0 ? status.st_ino : 0;
  }

  // A command of this test's, its journals in the test's own folder.
  RewriteStatus rewrite(const std::filesystem::path& name, const RewriteProgress& progress = {}) {
    PosixFileServices files({.journalFolder = journals}, kSmallChunk);
    return files.rewriteInChunks(name, kAddThree, progress);
  }

  // A fault injector that names the calls on this test's journals.
  void watchJournals(FaultInjector& injector) const { injector.journalFolder = journals; }

  std::vector<std::string> journalNames() const {
    return std::filesystem::exists(journals) ? entryNames(journals) : std::vector<std::string>{};
  }

  // Every name holds these bytes, the file is still the one inode with its
  // three names and mode, and the folders hold nothing but the files.
  void expectEveryNameHolds(const Bytes& bytes) const {
    for (const std::filesystem::path& name : names()) {
      EXPECT_EQ(readFileBytes(name), bytes) << name;
    }
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_ino, inode);
    EXPECT_EQ(status.st_nlink, 3u);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(entryNames(folder),
              (std::vector<std::string>{"album", "also.jpg", "notes.txt", "photo.jpg"}));
    EXPECT_EQ(entryNames(folder / "album"), std::vector<std::string>{"elsewhere.jpg"});
  }

  // A command on the file, in a process of its own, SIGKILLed just before the
  // given occurrence of the named system call: what it leaves is what a kill
  // there leaves, its journal held by no one.
  void killRewriteBefore(const std::filesystem::path& name, const std::string& call,
                         int occurrence) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FaultInjector injector;
      watchJournals(injector);
      injector.runBefore(
          call, [] { ::kill(::getpid(), SIGKILL); }, occurrence);
      static_cast<void>(rewrite(name));
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the command ended before " << call << " " << occurrence;
  }

  // Killed with its first chunk rewritten and its second journaled: the file
  // is a mix of old and new, and one journal tells how to undo it.
  void killHalfWay() {
    killRewriteBefore(path, "pwrite", 2);
    const Bytes now = readFileBytes(path);
    ASSERT_NE(now, original);
    ASSERT_NE(now, shiftedByThree(original));
    ASSERT_EQ(journalNames().size(), 1u);
  }

  std::filesystem::path stateRoot;
  std::filesystem::path journals;
  std::filesystem::path path;
  std::filesystem::path other;
  Bytes original;
  ino_t inode = 0;
};

}  // namespace byteshift::testing
