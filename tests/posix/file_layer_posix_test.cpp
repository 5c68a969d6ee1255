// The Linux layer's answers about the system: room, name lengths, random
// bytes, regular files and the working directory, each through the
// system-call table.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "fault_injector.h"
#include "files/posix/system_calls.h"
#include "layer_fixture.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using testing::FaultInjector;
using testing::FileLayerTest;

class PosixFileLayerTest : public FileLayerTest {};

TEST_F(PosixFileLayerTest, FreeSpaceIsTheBlocksLeftToUs) {
  struct statvfs space {};
  ASSERT_EQ(::statvfs(folder.c_str(), &space), 0);
  FaultInjector injector;
  injector.freeSpace = 12345 * static_cast<std::uint64_t>(space.f_frsize);
  EXPECT_EQ(layer.freeSpace(*target), injector.freeSpace);

  injector.failCall("fstatvfs", EIO, 2);
  EXPECT_FALSE(layer.freeSpace(*target));
}

TEST_F(PosixFileLayerTest, TempNamesMayBeAsLongAsAnyName) {
  EXPECT_EQ(layer.longestTempName(*target), std::size_t{NAME_MAX});
}

using Random = std::array<std::uint8_t, 16>;

Random randomFrom(posix::PosixFileLayer& layer) {
  Random bytes{};
  layer.fillRandom(bytes);
  return bytes;
}

TEST_F(PosixFileLayerTest, RandomBytesDifferFromCallToCallWithOrWithoutTheKernelsSource) {
  for (const bool kernel : {true, false}) {
    SCOPED_TRACE(kernel ? "getrandom" : "without getrandom");
    FaultInjector injector;
    if (!kernel) {
      injector.failCall("getrandom", ENOSYS, 1);
      injector.failCall("getrandom", ENOSYS, 2);
    }
    const Random first = randomFrom(layer);
    const Random second = randomFrom(layer);
    EXPECT_NE(first, second);
    EXPECT_EQ(injector.count("getrandom"), 2u);
  }
}

TEST_F(PosixFileLayerTest, InterruptedRandomSourceIsAskedAgain) {
  FaultInjector injector;
  injector.failCall("getrandom", EINTR);
  randomFrom(layer);
  EXPECT_EQ(injector.count("getrandom"), 2u);
}

// What a getcwd of our own answers, for the cases the kernel gives rarely.
const char* answerOfGetcwd = "";
std::size_t sizeGetcwdNeeds = 0;
std::size_t getcwdCalls = 0;

char* scriptedGetcwd(char* buffer, std::size_t size) {
  ++getcwdCalls;
  const std::size_t length = std::strlen(answerOfGetcwd);
  if (size < std::max(sizeGetcwdNeeds, length + 1)) {
    errno = ERANGE;
    return nullptr;
  }
  std::memcpy(buffer, answerOfGetcwd, length + 1);
  return buffer;
}

class ScriptedWorkingDirectory : public PosixFileLayerTest {
 protected:
  posix::SystemCalls scripted() const {
    posix::SystemCalls calls = posix::realSystemCalls();
    calls.getcwd = &scriptedGetcwd;
    return calls;
  }
};

TEST_F(ScriptedWorkingDirectory, FolderOutsideOurRootGivesEmptyPath) {
  answerOfGetcwd = "(unreachable)/elsewhere";
  sizeGetcwdNeeds = 0;
  const posix::ScopedSystemCalls installed(scripted());
  EXPECT_TRUE(layer.currentDirectory().empty());
}

TEST_F(ScriptedWorkingDirectory, BufferGrowsUntilTheAnswerFits) {
  answerOfGetcwd = "/photos";
  sizeGetcwdNeeds = 5000;
  getcwdCalls = 0;
  const posix::ScopedSystemCalls installed(scripted());
  EXPECT_EQ(layer.currentDirectory(), std::filesystem::path("/photos"));
  // 256, 512, ... 8192.
  EXPECT_EQ(getcwdCalls, 6u);
}

TEST_F(ScriptedWorkingDirectory, NoAnswerWithinAMebibyteGivesEmptyPath) {
  answerOfGetcwd = "/photos";
  sizeGetcwdNeeds = std::size_t{4} << 20;
  const posix::ScopedSystemCalls installed(scripted());
  EXPECT_TRUE(layer.currentDirectory().empty());
}

TEST_F(PosixFileLayerTest, FailedGetcwdGivesEmptyPath) {
  FaultInjector injector;
  injector.failCall("getcwd", EACCES);
  EXPECT_TRUE(layer.currentDirectory().empty());
  EXPECT_EQ(injector.count("getcwd"), 1u);
}

struct RegularFileCase {
  const char* name;
  bool regular;
};

TEST_F(PosixFileLayerTest, OnlyAFileOrALinkToOneIsARegularFile) {
  const std::filesystem::path inner = folder / "照片";
  std::filesystem::create_directory(inner);
  std::filesystem::create_symlink(path, folder / "link to file");
  std::filesystem::create_directory_symlink(inner, folder / "link to folder");
  std::filesystem::create_symlink(folder / "gone", folder / "dangling link");
  for (const RegularFileCase& entry :
       {RegularFileCase{"photo.jpg", true}, RegularFileCase{"link to file", true},
        RegularFileCase{"照片", false}, RegularFileCase{"link to folder", false},
        RegularFileCase{"dangling link", false}, RegularFileCase{"missing.jpg", false}}) {
    EXPECT_EQ(layer.isRegularFile(folder / entry.name), entry.regular) << entry.name;
  }
  EXPECT_FALSE(layer.isRegularFile("/dev/null"));

  FaultInjector injector;
  injector.failCall("stat", EIO);
  EXPECT_FALSE(layer.isRegularFile(path));
  EXPECT_EQ(injector.count("stat"), 1u);
}

TEST_F(PosixFileLayerTest, EnteringAFolderMakesItTheWorkingDirectoryOrLeavesItWhereItWas) {
  const std::filesystem::path inner = folder / "照片";
  std::filesystem::create_directory(inner);
  EXPECT_TRUE(layer.enterFolder(inner));
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), inner));
  EXPECT_TRUE(std::filesystem::equivalent(layer.currentDirectory(), inner));

  EXPECT_FALSE(layer.enterFolder(folder / "missing"));
  EXPECT_FALSE(layer.enterFolder(path));
  FaultInjector injector;
  injector.failCall("chdir", EACCES);
  EXPECT_FALSE(layer.enterFolder(folder));
  EXPECT_EQ(injector.count("chdir"), 1u);
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), inner));
}

}  // namespace
}  // namespace byteshift
