// The Linux layer's sweep of one temp: the flock tells a live temp from one
// that a killed run left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "fault_injector.h"
#include "files/rewrite_engine.h"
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

// Another process making its own temp beside another file, held still after
// its first write until it is killed.
class SecondCommand {
 public:
  SecondCommand(const std::filesystem::path& file, const std::string& tempName) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) {
      return;
    }
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      hold(file, tempName, ready[1], release[0]);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char byte = 0;
    started_ = child_ > 0 && ::read(ready[0], &byte, 1) == 1 && byte == 'y';
    ::close(ready[0]);
  }
  ~SecondCommand() {
    kill();
    if (release_ >= 0) {
      ::close(release_);
    }
  }

  bool started() const { return started_; }
  void kill() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
      child_ = -1;
    }
  }

 private:
  [[noreturn]] static void hold(const std::filesystem::path& file, const std::string& tempName,
                                int ready, int release) {
    posix::PosixFileLayer layer;
    const std::unique_ptr<files::FileLayer::Target> target =
        layer.openTarget(file, files::MissingFile::Refuse);
    files::FileLayer::MadeTemp made =
        target ? layer.makeNamedTemp(*target, tempName) : files::FileLayer::MadeTemp{};
    const Bytes bytes = patternBytes(100);
    const bool written = made.temp && layer.write(*made.temp, bytes) == bytes.size();
    const char answer = written ? 'y' : 'n';
    static_cast<void>(::write(ready, &answer, 1));
    char byte = 0;
    static_cast<void>(::read(release, &byte, 1));
    ::_exit(0);
  }

  pid_t child_ = -1;
  int release_ = -1;
  bool started_ = false;
};

// A command on one file clears the folder of what dead commands left beside
// any file, and leaves what a living one holds and what is not ours.
TEST_F(StaleTempTest, ACommandSweepsTheDeadTempsOfEveryFileInItsFolder) {
  writeFileBytes(folder / "other.jpg", patternBytes(300), 0644);
  const std::string dead = ".other.jpg.byteshift-dddddddddd.tmp";
  const std::string living = ".other.jpg.byteshift-llllllllll.tmp";
  const std::string notOurs = ".other.jpg.swp";
  writeFileBytes(folder / dead, patternBytes(10), 0600);
  writeFileBytes(folder / notOurs, patternBytes(20), 0600);
  SecondCommand second(folder / "other.jpg", living);
  ASSERT_TRUE(second.started());

  const auto rewrite = [&] {
    return files::rewriteInChunks(layer, path, [](std::span<std::uint8_t>) {}, {});
  };
  ASSERT_EQ(rewrite(), RewriteStatus::Done);
  EXPECT_EQ(entryNames(folder),
            (std::vector<std::string>{living, notOurs, "other.jpg", "photo.jpg"}));
  EXPECT_EQ(testing::readFileBytes(folder / living), patternBytes(100));

  second.kill();
  ASSERT_EQ(rewrite(), RewriteStatus::Done);
  EXPECT_EQ(entryNames(folder), (std::vector<std::string>{notOurs, "other.jpg", "photo.jpg"}));
  EXPECT_EQ(testing::readFileBytes(folder / notOurs), patternBytes(20));
}

}  // namespace
}  // namespace byteshift
