#include "commands/file_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fault_injector.h"
#include "files/posix/file_services_posix.h"
#include "files/posix/journal_file.h"
#include "scripted_ui.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using testing::entryNames;
using testing::FaultInjector;
using testing::folderState;
using testing::readFileBytes;
using testing::ScriptedUi;
using testing::TempFolderTest;
using testing::writeFileBytes;

const Bytes kPhoto = {0x00, 0x41, 0x42, 0xfd, 0xff};
const Bytes kPhotoShiftedByThree = {0x03, 0x44, 0x45, 0x00, 0x02};

// The encrypt and decrypt commands on real files.
class PosixCommandFlowTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    photo = folder / "photo.jpg";
    writeFileBytes(photo, kPhoto, 0644);
  }

  void run(const FileCommand& command, const std::string& password,
           const std::filesystem::path& choice) {
    ui.promptAnswers.emplace_back(password);
    ui.fileChoices.emplace_back(choice);
    runFileCommand(ui, files, command, {lastPassword});
  }

  PosixFileServices files;
  ScriptedUi ui;
  SecretText lastPassword;
  std::filesystem::path photo;
};

TEST_F(PosixCommandFlowTest, EncryptThenDecryptRestoresTheFile) {
  run(kEncryptCommand, "abc", photo);
  EXPECT_EQ(readFileBytes(photo), kPhotoShiftedByThree);
  EXPECT_EQ(ui.notices, std::vector<std::string>{"加密成功！"});

  run(kDecryptCommand, "xyz", photo);
  EXPECT_EQ(readFileBytes(photo), kPhoto);
  EXPECT_EQ(ui.notices, (std::vector<std::string>{"加密成功！", "解密成功！"}));
  EXPECT_EQ(entryNames(folder), std::vector<std::string>{"photo.jpg"});
}

TEST_F(PosixCommandFlowTest, SymlinkIsFollowedBothWaysAndStaysALink) {
  const std::filesystem::path link = folder / "shortcut";
  std::filesystem::create_symlink("photo.jpg", link);

  run(kEncryptCommand, "abc", link);
  EXPECT_EQ(readFileBytes(photo), kPhotoShiftedByThree);
  EXPECT_TRUE(std::filesystem::is_symlink(link));

  run(kDecryptCommand, "abc", link);
  EXPECT_EQ(readFileBytes(photo), kPhoto);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(std::filesystem::read_symlink(link), "photo.jpg");
  EXPECT_EQ(ui.notices, (std::vector<std::string>{"加密成功！", "解密成功！"}));
  EXPECT_EQ(entryNames(folder), (std::vector<std::string>{"photo.jpg", "shortcut"}));
}

// Where the disk has no room for a copy, the file is rewritten where it is,
// and the journal kept elsewhere.
TEST_F(PosixCommandFlowTest, NoRoomForACopyStillEncryptsAndDecryptsTheFileWhereItIs) {
  struct stat before {};
  ASSERT_EQ(::stat(photo.c_str(), &before), 0);
  FaultInjector injector;
  injector.freeSpace = 0;
  run(kEncryptCommand, "abc", photo);
  EXPECT_EQ(readFileBytes(photo), kPhotoShiftedByThree);
  run(kDecryptCommand, "abc", photo);
  EXPECT_EQ(readFileBytes(photo), kPhoto);
  EXPECT_EQ(ui.notices, (std::vector<std::string>{"加密成功！", "解密成功！"}));
  EXPECT_EQ(injector.count("renameat"), 0u);
  struct stat after {};
  ASSERT_EQ(::stat(photo.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(entryNames(folder), std::vector<std::string>{"photo.jpg"});
  const std::optional<std::vector<std::string>> journals =
      posix::journalFileNames(posix::userJournalFolder());
  ASSERT_TRUE(journals);
  EXPECT_TRUE(journals->empty());
}

TEST_F(PosixCommandFlowTest, EmptyFileStaysEmptyAndIsReported) {
  writeFileBytes(photo, {});
  run(kEncryptCommand, "abc", photo);
  EXPECT_TRUE(readFileBytes(photo).empty());
  EXPECT_EQ(ui.notices, std::vector<std::string>{"加密成功！"});
}

// Each case sets up the folder (and any injected failure) and names the file
// to pick; the command must end without a notice and leave the folder as it was.
struct QuietFailureCase {
  const char* name;
  std::filesystem::path (*prepare)(const std::filesystem::path& folder, FaultInjector& injector);
};

std::filesystem::path unreadableFile(const std::filesystem::path& folder, FaultInjector& injector) {
  injector.failCall("openat file", EACCES);
  return folder / "photo.jpg";
}

std::filesystem::path readOnlyFile(const std::filesystem::path& folder,
                                   FaultInjector& /*injector*/) {
  EXPECT_EQ(::chmod((folder / "photo.jpg").c_str(), 0444), 0);
  return folder / "photo.jpg";
}

std::filesystem::path missingFile(const std::filesystem::path& folder,
                                  FaultInjector& /*injector*/) {
  return folder / "deleted.jpg";
}

std::filesystem::path diskFullMidRewrite(const std::filesystem::path& folder,
                                         FaultInjector& injector) {
  injector.shortWrites = true;
  injector.failCall("write", ENOSPC, 2);
  return folder / "photo.jpg";
}

std::filesystem::path syncFailsBeforeRename(const std::filesystem::path& folder,
                                            FaultInjector& injector) {
  injector.failCall("fsync file", EIO);
  return folder / "photo.jpg";
}

std::filesystem::path renameFails(const std::filesystem::path& folder, FaultInjector& injector) {
  injector.failCall("renameat", EBUSY);
  return folder / "photo.jpg";
}

// No room for a copy, so the file is to be rewritten where it is, and then
// none for the journal either.
std::filesystem::path noSpaceForTheCopyNorTheJournal(const std::filesystem::path& folder,
                                                     FaultInjector& injector) {
  injector.freeSpace = 0;
  injector.failCall("pwrite journal", ENOSPC);
  return folder / "photo.jpg";
}

class QuietFailure : public PosixCommandFlowTest,
                     public ::testing::WithParamInterface<QuietFailureCase> {};

TEST_P(QuietFailure, LeavesTheFileAndShowsNoNotice) {
  for (const FileCommand* command : {&kEncryptCommand, &kDecryptCommand}) {
    SCOPED_TRACE(command->promptTitle);
    FaultInjector injector;
    const std::filesystem::path choice = GetParam().prepare(folder, injector);
    const auto before = folderState(folder);
    run(*command, "abc", choice);
    EXPECT_EQ(folderState(folder), before);
    EXPECT_EQ(readFileBytes(photo), kPhoto);
  }
  EXPECT_TRUE(ui.notices.empty());
  EXPECT_EQ(ui.fileDialogsShown, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuietFailure,
    ::testing::Values(QuietFailureCase{"UnreadableFile", unreadableFile},
                      QuietFailureCase{"ReadOnlyFileEvenForRoot", readOnlyFile},
                      QuietFailureCase{"MissingFile", missingFile},
                      QuietFailureCase{"DiskFullMidRewrite", diskFullMidRewrite},
                      QuietFailureCase{"SyncFailsBeforeRename", syncFailsBeforeRename},
                      QuietFailureCase{"RenameFails", renameFails},
                      QuietFailureCase{"NoSpaceForTheCopyNorTheJournal",
                                       noSpaceForTheCopyNorTheJournal}),
    [](const ::testing::TestParamInfo<QuietFailureCase>& row) { return row.param.name; });

// Another program saves or deletes the file after it was read and before the
// replace: its work stays, and the user is not told of a success.
struct MidCommandCase {
  const char* name;
  void (*act)(const std::filesystem::path& file);
  std::optional<Bytes> expected;  // nothing: the file stays deleted
};

const Bytes kTheirSave = {0x54, 0x48, 0x45, 0x49, 0x52, 0x53};

void saveByRename(const std::filesystem::path& file) {
  writeFileBytes(file.parent_path() / "~tmp", kTheirSave);
  std::filesystem::rename(file.parent_path() / "~tmp", file);
}

void saveInPlace(const std::filesystem::path& file) { writeFileBytes(file, kTheirSave); }

void deleteFile(const std::filesystem::path& file) { std::filesystem::remove(file); }

class ChangedMidCommand : public PosixCommandFlowTest,
                          public ::testing::WithParamInterface<MidCommandCase> {};

TEST_P(ChangedMidCommand, KeepsTheOtherProgramsWorkAndShowsNoNotice) {
  {
    FaultInjector injector;
    // As where the kernel grants no lease, which would hold the save off.
    injector.failCall("fcntl setlease read", EINVAL);
    // The whole file is read and its copy is being made durable.
    injector.runBefore("fsync file", [this] { GetParam().act(photo); });
    run(kEncryptCommand, "abc", photo);
  }
  EXPECT_TRUE(ui.notices.empty());
  if (GetParam().expected) {
    EXPECT_EQ(readFileBytes(photo), *GetParam().expected);
    EXPECT_EQ(entryNames(folder), std::vector<std::string>{"photo.jpg"});
  } else {
    EXPECT_TRUE(entryNames(folder).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedMidCommand,
    ::testing::Values(MidCommandCase{"SavedByRename", saveByRename, kTheirSave},
                      MidCommandCase{"SavedInPlace", saveInPlace, kTheirSave},
                      MidCommandCase{"Deleted", deleteFile, std::nullopt}),
    [](const ::testing::TestParamInfo<MidCommandCase>& row) { return row.param.name; });

}  // namespace
}  // namespace byteshift
