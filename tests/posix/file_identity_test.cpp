// What the Linux layer tells a file by, against real changes: what another
// program may do to the file while it is rewritten.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "layer_fixture.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using files::FileIdentity;
using testing::FileLayerTest;
using testing::kLayerContents;
using testing::patternBytes;
using testing::writeFileBytes;

constexpr struct timespec kSavedAt = {1'600'000'000, 123'456'789};

void setModified(const std::filesystem::path& file, const struct timespec& when) {
  const struct timespec times[2] = {when, when};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class FileIdentityTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    setModified(path, kSavedAt);
    openTheTarget();
  }
};

TEST_F(FileIdentityTest, IsTheDeviceTheInodeTheSizeTheNanosecondOfTheLastWriteAndTheNames) {
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  ASSERT_TRUE(target->existing);
  EXPECT_EQ(target->existing->volume, status.st_dev);
  EXPECT_EQ(target->existing->index, status.st_ino);
  EXPECT_EQ(target->existing->size, kLayerContents.size());
  EXPECT_EQ(target->existing->modified, 1'600'000'000'123'456'789u);
  EXPECT_EQ(target->existing->links, 1u);

  const std::unique_ptr<files::FileLayer::Source> source = layer.openSource(*target);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->identity, *target->existing);
  EXPECT_EQ(layer.identityOf(*source), *target->existing);
  EXPECT_EQ(layer.identityOfName(*target), *target->existing);
}

// Each change, made while the file is open as a rewrite's source; what its
// open file and its name then say.
struct ChangeCase {
  const char* name;
  void (*change)(const std::filesystem::path& file);
  bool openFileChanges;
  bool nameChanges;
  bool nameHoldsAFile = true;
};

void changeNothing(const std::filesystem::path& /*file*/) {}

void changeTheMode(const std::filesystem::path& file) { ASSERT_EQ(::chmod(file.c_str(), 0600), 0); }

void saveByRenameOver(const std::filesystem::path& file) {
  const std::filesystem::path theirs = file.parent_path() / "theirs";
  writeFileBytes(theirs, kLayerContents);
  setModified(theirs, kSavedAt);
  std::filesystem::rename(theirs, file);
}

void writeOneByteInPlace(const std::filesystem::path& file) {
  const int descriptor = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  const std::uint8_t byte = 0x5a;
  EXPECT_EQ(::pwrite(descriptor, &byte, 1, 100), 1);
  ::close(descriptor);
}

// A program that keeps the time of the last write as it was.
void changeTheSizeOnly(const std::filesystem::path& file) {
  std::filesystem::resize_file(file, kLayerContents.size() + 1);
  setModified(file, kSavedAt);
}

// One nanosecond on, as on a file system that keeps them.
void touchOnly(const std::filesystem::path& file) {
  setModified(file, {kSavedAt.tv_sec, kSavedAt.tv_nsec + 1});
}

// The number of names is part of it: a file that gains one is rewritten
// in place, so that the new name sees the result too, and an open file
// whose name was taken away or renamed over has none left.
void linkAnotherName(const std::filesystem::path& file) {
  std::filesystem::create_hard_link(file, file.parent_path() / "also.jpg");
}

void removeTheFile(const std::filesystem::path& file) { std::filesystem::remove(file); }

class IdentityAfter : public FileIdentityTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(IdentityAfter, ChangesWithTheContentsNotWithTheMode) {
  const std::unique_ptr<files::FileLayer::Source> source = layer.openSource(*target);
  ASSERT_NE(source, nullptr);
  const FileIdentity read = source->identity;
  GetParam().change(path);

  const std::optional<FileIdentity> opened = layer.identityOf(*source);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened != read, GetParam().openFileChanges);
  EXPECT_TRUE(opened->sameFileAs(read));

  const std::optional<FileIdentity> named = layer.identityOfName(*target);
  ASSERT_EQ(named.has_value(), GetParam().nameHoldsAFile);
  if (named) {
    EXPECT_EQ(*named != read, GetParam().nameChanges);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, IdentityAfter,
    ::testing::Values(ChangeCase{"Nothing", changeNothing, false, false},
                      ChangeCase{"Mode", changeTheMode, false, false},
                      ChangeCase{"SameBytesAndTimeRenamedOver", saveByRenameOver, true, true},
                      ChangeCase{"OneByteWrittenInPlace", writeOneByteInPlace, true, true},
                      ChangeCase{"SizeWithTheTimeKept", changeTheSizeOnly, true, true},
                      ChangeCase{"TimeByOneNanosecond", touchOnly, true, true},
                      ChangeCase{"AnotherNameLinked", linkAnotherName, true, true},
                      ChangeCase{"Removed", removeTheFile, true, false, false}),
    [](const ::testing::TestParamInfo<ChangeCase>& row) { return row.param.name; });

// The source is opened by its name in the checked folder: what was put
// there since is not followed or waited for.
struct SwapCase {
  const char* name;
  void (*swap)(const std::filesystem::path& file);
};

void swapInALink(const std::filesystem::path& file) {
  writeFileBytes(file.parent_path() / "elsewhere.jpg", patternBytes(10));
  std::filesystem::remove(file);
  std::filesystem::create_symlink("elsewhere.jpg", file);
}

void swapInAFifo(const std::filesystem::path& file) {
  std::filesystem::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
}

void swapInAFolder(const std::filesystem::path& file) {
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
}

class SwappedBeforeTheOpen : public FileIdentityTest,
                             public ::testing::WithParamInterface<SwapCase> {};

TEST_P(SwappedBeforeTheOpen, IsNoSource) {
  GetParam().swap(path);
  EXPECT_EQ(layer.openSource(*target), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Swaps, SwappedBeforeTheOpen,
                         ::testing::Values(SwapCase{"Symlink", swapInALink},
                                           SwapCase{"FifoWithoutWriter", swapInAFifo},
                                           SwapCase{"Folder", swapInAFolder}),
                         [](const ::testing::TestParamInfo<SwapCase>& row) {
                           return row.param.name;
                         });

}  // namespace
}  // namespace byteshift
