#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "files/posix/file_services_posix.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using testing::TempFolderTest;

class CurrentDirectoryTest : public TempFolderTest {
 protected:
  PosixFileServices files;
};

TEST_F(CurrentDirectoryTest, IsTheProcessWorkingDirectory) {
  std::filesystem::current_path(folder);
  EXPECT_EQ(files.currentDirectory(), std::filesystem::canonical(folder));
}

TEST_F(CurrentDirectoryTest, FolderWithChineseNameIsGivenAsUtf8) {
  const std::filesystem::path photos = folder / "我的照片";
  std::filesystem::create_directory(photos);
  std::filesystem::current_path(photos);
  EXPECT_EQ(files.currentDirectory().filename().string(), "我的照片");
}

// Far beyond 259 characters, and beyond the first buffers that are tried.
TEST_F(CurrentDirectoryTest, LongPathIsGivenWhole) {
  std::filesystem::path deep = std::filesystem::canonical(folder);
  while (deep.native().size() < 3000) {
    deep /= std::string(200, 'd');
  }
  std::filesystem::create_directories(deep);
  std::filesystem::current_path(deep);
  EXPECT_EQ(files.currentDirectory(), deep);
}

TEST_F(CurrentDirectoryTest, RemovedWorkingDirectoryGivesEmptyPath) {
  const std::filesystem::path gone = folder / "gone";
  std::filesystem::create_directory(gone);
  std::filesystem::current_path(gone);
  ASSERT_EQ(::rmdir(gone.c_str()), 0);
  EXPECT_TRUE(files.currentDirectory().empty());
}

}  // namespace
}  // namespace byteshift
