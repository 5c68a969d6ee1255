// The Linux layer's temps against the real system: nameless and named ones,
// their lock, their naming and their rename over the target.
#include <fcntl.h>
#include <gtest/gtest.h>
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

using files::TempMade;
using testing::entryNames;
using testing::FaultInjector;
using testing::FileLayerTest;
using testing::folderState;
using testing::kLayerContents;
using testing::lockedByAnother;
using testing::patternBytes;
using testing::permissionBits;
using testing::readFileBytes;
using testing::tempNameOfPhoto;
using testing::writeFileBytes;

const Bytes kNewContents = patternBytes(70'000);

class TempFileTest : public FileLayerTest {};

TEST_F(TempFileTest, NamelessTempIsUnseenUntilNamedThenPrivateLockedAndGoneWithIt) {
  files::FileLayer::MadeTemp made = layer.makeNamelessTemp(*target);
  ASSERT_EQ(made.result, TempMade::Made);
  ASSERT_NE(made.temp, nullptr);
  ASSERT_TRUE(writeAll(*made.temp, kNewContents));
  EXPECT_EQ(entryNames(folder), std::vector<std::string>{"photo.jpg"});

  const std::string name = tempNameOfPhoto('a');
  ASSERT_EQ(layer.nameTemp(*made.temp, name), TempMade::Made);
  EXPECT_EQ(entryNames(folder), (std::vector<std::string>{name, "photo.jpg"}));
  EXPECT_EQ(readFileBytes(folder / name), kNewContents);
  EXPECT_EQ(permissionBits(folder / name), 0600u);
  EXPECT_TRUE(lockedByAnother(folder / name));

  made.temp.reset();
  EXPECT_EQ(entryNames(folder), std::vector<std::string>{"photo.jpg"});
  EXPECT_EQ(readFileBytes(path), kLayerContents);
}

TEST_F(TempFileTest, NamedTempIsPrivateLockedFromTheStartAndGoneWithIt) {
  const std::string name = tempNameOfPhoto('b');
  files::FileLayer::MadeTemp made = layer.makeNamedTemp(*target, name);
  ASSERT_EQ(made.result, TempMade::Made);
  ASSERT_NE(made.temp, nullptr);
  EXPECT_EQ(permissionBits(folder / name), 0600u);
  EXPECT_TRUE(lockedByAnother(folder / name));
  ASSERT_TRUE(writeAll(*made.temp, kNewContents));
  EXPECT_EQ(readFileBytes(folder / name), kNewContents);

  made.temp.reset();
  EXPECT_EQ(entryNames(folder), std::vector<std::string>{"photo.jpg"});
}

// Whatever has the name already stays as it was, and is never written
// through: a file, a link to a file, a link to nowhere.
struct TakenNameCase {
  const char* name;
  void (*put)(const std::filesystem::path& at);
};

void putFile(const std::filesystem::path& at) { writeFileBytes(at, patternBytes(9), 0644); }

void putLinkToTheTarget(const std::filesystem::path& at) {
  std::filesystem::create_symlink("photo.jpg", at);
}

void putDanglingLink(const std::filesystem::path& at) {
  std::filesystem::create_symlink("nowhere.jpg", at);
}

class TakenName : public TempFileTest, public ::testing::WithParamInterface<TakenNameCase> {};

TEST_P(TakenName, IsRefusedToNamedAndNamelessTempsAlike) {
  const std::string name = tempNameOfPhoto('c');
  GetParam().put(folder / name);
  const auto before = folderState(folder);

  EXPECT_EQ(layer.makeNamedTemp(*target, name).result, TempMade::NameTaken);
  EXPECT_EQ(folderState(folder), before);

  files::FileLayer::MadeTemp nameless = layer.makeNamelessTemp(*target);
  ASSERT_EQ(nameless.result, TempMade::Made);
  ASSERT_TRUE(writeAll(*nameless.temp, kNewContents));
  EXPECT_EQ(layer.nameTemp(*nameless.temp, name), TempMade::NameTaken);
  EXPECT_EQ(folderState(folder), before);

  // Another name still does.
  EXPECT_EQ(layer.nameTemp(*nameless.temp, tempNameOfPhoto('d')), TempMade::Made);
  nameless.temp.reset();
  EXPECT_EQ(folderState(folder), before);
}

INSTANTIATE_TEST_SUITE_P(Holders, TakenName,
                         ::testing::Values(TakenNameCase{"File", putFile},
                                           TakenNameCase{"LinkToTheTarget", putLinkToTheTarget},
                                           TakenNameCase{"DanglingLink", putDanglingLink}),
                         [](const ::testing::TestParamInfo<TakenNameCase>& row) {
                           return row.param.name;
                         });

// How the open of a nameless temp fails tells whether the engine may fall
// back to a named one.
struct NamelessFailureCase {
  const char* name;
  int error;
  TempMade expected;
};

class NamelessFailure : public TempFileTest,
                        public ::testing::WithParamInterface<NamelessFailureCase> {};

TEST_P(NamelessFailure, IsUnsupportedOnlyWhereTheFileSystemLacksThem) {
  const auto before = folderState(folder);
  FaultInjector injector;
  injector.failCall("openat tmpfile", GetParam().error);
  const files::FileLayer::MadeTemp made = layer.makeNamelessTemp(*target);
  EXPECT_EQ(made.result, GetParam().expected);
  EXPECT_EQ(made.temp, nullptr);
  EXPECT_EQ(injector.count("flock"), 0u);
  EXPECT_EQ(folderState(folder), before);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, NamelessFailure,
    ::testing::Values(NamelessFailureCase{"NotSupported", EOPNOTSUPP, TempMade::Unsupported},
                      NamelessFailureCase{"OldKernelTakesItForAFolder", EISDIR,
                                          TempMade::Unsupported},
                      NamelessFailureCase{"UnknownFlag", EINVAL, TempMade::Unsupported},
                      NamelessFailureCase{"DiskFull", ENOSPC, TempMade::Failed},
                      NamelessFailureCase{"OverQuota", EDQUOT, TempMade::Failed},
                      NamelessFailureCase{"NotAllowed", EACCES, TempMade::Failed}),
    [](const ::testing::TestParamInfo<NamelessFailureCase>& row) { return row.param.name; });

TEST_F(TempFileTest, TempWhoseLockFailsIsGoneAtOnce) {
  for (const bool nameless : {true, false}) {
    SCOPED_TRACE(nameless ? "nameless" : "named");
    FaultInjector injector;
    injector.failCall("flock", ENOLCK);
    const files::FileLayer::MadeTemp made =
        nameless ? layer.makeNamelessTemp(*target)
                 : layer.makeNamedTemp(*target, tempNameOfPhoto('e'));
    EXPECT_EQ(made.result, TempMade::Failed);
    EXPECT_EQ(made.temp, nullptr);
    EXPECT_EQ(entryNames(folder), std::vector<std::string>{"photo.jpg"});
  }
}

// Without /proc the descriptor itself is linked, which takes privilege.
TEST_F(TempFileTest, NamelessTempIsNamedWithoutProc) {
  if (!testing::runningAsRoot()) {
    GTEST_SKIP() << "linking by descriptor needs CAP_DAC_READ_SEARCH";
  }
  files::FileLayer::MadeTemp made = layer.makeNamelessTemp(*target);
  ASSERT_EQ(made.result, TempMade::Made);
  ASSERT_TRUE(writeAll(*made.temp, kNewContents));
  const std::string name = tempNameOfPhoto('f');
  {
    FaultInjector injector;
    injector.failCall("linkat", ENOENT);
    ASSERT_EQ(layer.nameTemp(*made.temp, name), TempMade::Made);
    EXPECT_EQ(injector.count("linkat"), 2u);
  }
  EXPECT_EQ(readFileBytes(folder / name), kNewContents);
  EXPECT_TRUE(lockedByAnother(folder / name));
}

TEST_F(TempFileTest, InstalledTempIsTheTargetAndStaysWhenItGoes) {
  for (const bool nameless : {true, false}) {
    SCOPED_TRACE(nameless ? "nameless" : "named");
    const std::string name = tempNameOfPhoto(nameless ? 'g' : 'h');
    files::FileLayer::MadeTemp made =
        nameless ? layer.makeNamelessTemp(*target) : layer.makeNamedTemp(*target, name);
    ASSERT_EQ(made.result, TempMade::Made);
    ASSERT_TRUE(writeAll(*made.temp, kNewContents));
    if (nameless) {
      // Only a named temp can be renamed.
      EXPECT_FALSE(layer.install(*made.temp, *target, files::FolderSync::Now));
      EXPECT_EQ(readFileBytes(path), kLayerContents);
      ASSERT_EQ(layer.nameTemp(*made.temp, name), TempMade::Made);
    }
    ASSERT_TRUE(layer.carryOverMetadata(*made.temp, *target));
    ASSERT_TRUE(layer.sync(*made.temp));
    ASSERT_TRUE(layer.install(*made.temp, *target, files::FolderSync::Now));
    made.temp.reset();
    EXPECT_EQ(readFileBytes(path), kNewContents);
    EXPECT_EQ(permissionBits(path), 0640u);
    EXPECT_EQ(entryNames(folder), std::vector<std::string>{"photo.jpg"});
    writeFileBytes(path, kLayerContents, 0640);
    openTheTarget();
  }
}

// Changing the owner clears the set-ID bits, so the mode has to come after.
TEST_F(TempFileTest, OwnerThenModeWithItsSetIdBitsAreCarriedOver) {
  if (!testing::runningAsRoot()) {
    GTEST_SKIP() << "only root can own a file for another user";
  }
  ASSERT_EQ(::chown(path.c_str(), 4321, 8765), 0);
  ASSERT_EQ(::chmod(path.c_str(), 06755), 0);
  openTheTarget();
  files::FileLayer::MadeTemp made = layer.makeNamedTemp(*target, tempNameOfPhoto('i'));
  ASSERT_EQ(made.result, TempMade::Made);
  ASSERT_TRUE(layer.carryOverMetadata(*made.temp, *target));
  struct stat status {};
  ASSERT_EQ(::stat((folder / tempNameOfPhoto('i')).c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 4321u);
  EXPECT_EQ(status.st_gid, 8765u);
  EXPECT_EQ(status.st_mode & 07777, 06755u);
}

}  // namespace
}  // namespace byteshift
