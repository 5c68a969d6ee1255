// The batch list over the real Linux file services: a tree with links that
// loop and links that leave it, hard links, a pipe and the program's files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "commands/batch_list.h"
#include "fault_injector.h"
#include "files/posix/file_services_posix.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using testing::TempFolderTest;
using Paths = std::vector<std::filesystem::path>;

class BatchListPosixTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    tree = folder / "照片";
    outside = folder / "elsewhere";
    std::filesystem::create_directories(tree / "trip" / "day 1");
    std::filesystem::create_directory(outside);
    testing::writeFileBytes(outside / "secret.txt", Bytes(11, 0x53));
    testing::writeFileBytes(tree / "a.jpg", Bytes(1, 0x41));
    testing::writeFileBytes(tree / "trip" / "b.jpg", Bytes(2, 0x42));
    testing::writeFileBytes(tree / "trip" / "day 1" / "c.jpg", Bytes(3, 0x43));
    testing::writeFileBytes(tree / settingsName, Bytes(4, 0x5b));
    // A loop back to the top, links out of the tree, a second name of a
    // file and of the settings, and a pipe.
    std::filesystem::create_directory_symlink(tree, tree / "trip" / "day 1" / "back to the top");
    std::filesystem::create_directory_symlink(outside, tree / "trip" / "elsewhere");
    std::filesystem::create_symlink(outside / "secret.txt", tree / "secret.txt");
    std::filesystem::create_hard_link(tree / "a.jpg", tree / "z second name of a.jpg");
    std::filesystem::create_hard_link(tree / settingsName, tree / "trip" / "settings again");
    ASSERT_EQ(::mkfifo((tree / "pipe").c_str(), 0600), 0);
  }

  Paths listed(const Paths& items) {
    const BatchList list = listBatch(files, items, {files.programFile(), tree / settingsName});
    Paths paths;
    for (const BatchFile& file : list.files) {
      paths.push_back(file.path);
    }
    return paths;
  }

  const std::filesystem::path settingsName = std::filesystem::path(u8"配置.ini");
  std::filesystem::path tree;
  std::filesystem::path outside;
  PosixFileServices files;
};

TEST_F(BatchListPosixTest, TakesEachRegularFileOfTheTreeOnceAndNothingOutsideIt) {
  const Paths expected = {tree / "a.jpg", tree / "trip" / "b.jpg",
                          tree / "trip" / "day 1" / "c.jpg"};
  const BatchList list = listBatch(files, {tree}, {files.programFile(), tree / settingsName});
  Paths paths;
  for (const BatchFile& file : list.files) {
    paths.push_back(file.path);
  }
  EXPECT_EQ(paths, expected);
  EXPECT_EQ(list.totalBytes, 6u);
  EXPECT_TRUE(list.holdsFolder);
  struct stat status {};
  ASSERT_EQ(::stat((tree / "a.jpg").c_str(), &status), 0);
  EXPECT_EQ(list.files.front().stamp.index, static_cast<std::uint64_t>(status.st_ino));
  EXPECT_EQ(list.files.front().stamp.size, 1u);
}

TEST_F(BatchListPosixTest, ItemsThatAreLinksGoneOrTheProgramsOwnAreSkipped) {
  EXPECT_EQ(
      listed({tree / "secret.txt", tree / "trip" / "elsewhere", tree / "gone.jpg", tree / "pipe",
              tree / settingsName, files.programFile(), tree / "trip" / "b.jpg"}),
      Paths{tree / "trip" / "b.jpg"});
}

// As a folder this user may not read: the second folder opened is trip.
TEST_F(BatchListPosixTest, AFolderThatCannotBeReadLeavesOnlyItsOwnFilesOut) {
  testing::FaultInjector injector;
  injector.failCall("openat folder", EACCES, 2);
  EXPECT_EQ(listed({tree}), Paths{tree / "a.jpg"});
  EXPECT_EQ(injector.count("openat folder"), 2u);
}

}  // namespace
}  // namespace byteshift
