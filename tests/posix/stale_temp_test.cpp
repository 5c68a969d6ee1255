// The Linux layer's sweep of one temp: the flock tells a live temp from one
// that a killed run left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "fault_injector.h"
#include "layer_fixture.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using testing::entryNames;
using testing::FaultInjector;
using testing::FileLayerTest;
using testing::folderState;
using testing::patternBytes;
using testing::tempNameOfPhoto;
using testing::writeFileBytes;

const std::string kTemp = tempNameOfPhoto('s');

class StaleTempTest : public FileLayerTest {};

TEST_F(StaleTempTest, UnlockedTempIsRemoved) {
  writeFileBytes(folder / kTemp, patternBytes(10), 0600);
  layer.removeIfStale(*target, kTemp);
  EXPECT_EQ(entryNames(folder), std::vector<std::string>{"photo.jpg"});
}

// A temp this very layer holds is a live one too.
TEST_F(StaleTempTest, LiveTempsAreLeftAlone) {
  files::FileLayer::MadeTemp named = layer.makeNamedTemp(*target, kTemp);
  ASSERT_EQ(named.result, files::TempMade::Made);
  files::FileLayer::MadeTemp nameless = layer.makeNamelessTemp(*target);
  ASSERT_EQ(nameless.result, files::TempMade::Made);
  const std::string linked = tempNameOfPhoto('t');
  ASSERT_EQ(layer.nameTemp(*nameless.temp, linked), files::TempMade::Made);

  layer.removeIfStale(*target, kTemp);
  layer.removeIfStale(*target, linked);
  EXPECT_EQ(entryNames(folder), (std::vector<std::string>{kTemp, linked, "photo.jpg"}));
}

// A lock is on an open file description: one taken through another open of
// the file stands for another process.
TEST_F(StaleTempTest, TempLockedByAnotherWriterIsLeftAlone) {
  writeFileBytes(folder / kTemp, patternBytes(10), 0600);
  const int writer = ::open((folder / kTemp).c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  layer.removeIfStale(*target, kTemp);
  EXPECT_EQ(entryNames(folder), (std::vector<std::string>{kTemp, "photo.jpg"}));
  ::close(writer);
  layer.removeIfStale(*target, kTemp);
  EXPECT_EQ(entryNames(folder), std::vector<std::string>{"photo.jpg"});
}

// Only regular files are temps: nothing else under such a name is touched,
// a link is not followed, and a FIFO does not hold the sweep.
struct NotATempCase {
  const char* name;
  void (*put)(const std::filesystem::path& at);
};

void putLinkToTheTarget(const std::filesystem::path& at) {
  std::filesystem::create_symlink("photo.jpg", at);
}

void putFolder(const std::filesystem::path& at) { std::filesystem::create_directory(at); }

void putFifo(const std::filesystem::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }

class NotATemp : public StaleTempTest, public ::testing::WithParamInterface<NotATempCase> {};

TEST_P(NotATemp, IsLeftAsItIs) {
  GetParam().put(folder / kTemp);
  const auto before = folderState(folder);
  layer.removeIfStale(*target, kTemp);
  EXPECT_EQ(folderState(folder), before);
}

INSTANTIATE_TEST_SUITE_P(Things, NotATemp,
                         ::testing::Values(NotATempCase{"LinkToTheTarget", putLinkToTheTarget},
                                           NotATempCase{"Folder", putFolder},
                                           NotATempCase{"Fifo", putFifo}),
                         [](const ::testing::TestParamInfo<NotATempCase>& row) {
                           return row.param.name;
                         });

// Another run's fresh temp put under the name between the open and the lock
// is another file, and is left alone.
TEST_F(StaleTempTest, TempReplacedWhileItIsLookedAtIsLeftAlone) {
  writeFileBytes(folder / kTemp, patternBytes(10), 0600);
  FaultInjector injector;
  injector.runBefore("flock", [&] {
    writeFileBytes(folder / "fresh", patternBytes(7), 0600);
    std::filesystem::rename(folder / "fresh", folder / kTemp);
  });
  layer.removeIfStale(*target, kTemp);
  EXPECT_EQ(testing::readFileBytes(folder / kTemp), patternBytes(7));
}

TEST_F(StaleTempTest, MissingNameIsNoError) {
  layer.removeIfStale(*target, kTemp);
  EXPECT_EQ(entryNames(folder), std::vector<std::string>{"photo.jpg"});
}

TEST_F(StaleTempTest, NamesBesideAreTheFolderEntries) {
  writeFileBytes(folder / kTemp, patternBytes(10), 0600);
  std::filesystem::create_directory(folder / "album");
  std::vector<std::string> names = layer.namesBeside(*target);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{kTemp, "album", "photo.jpg"}));

  FaultInjector injector;
  injector.failCall("list folder", EIO);
  EXPECT_TRUE(layer.namesBeside(*target).empty());
}

}  // namespace
}  // namespace byteshift
