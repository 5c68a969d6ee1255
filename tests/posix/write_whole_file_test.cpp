#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "fault_injector.h"
#include "files/posix/file_services_posix.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using testing::entryNames;
using testing::FaultInjector;
using testing::folderState;
using testing::patternBytes;
using testing::permissionBits;
using testing::readFileBytes;
using testing::TempFolderTest;
using testing::writeFileBytes;

const Bytes kOriginal = {0x10, 0x20, 0x30, 0x40};
const Bytes kReplacement = {0xaa, 0xbb};

// Sets the umask for one test and puts the old one back.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(saved_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t saved_;
};

class WriteWholeFileTest : public TempFolderTest {
 protected:
  PosixFileServices files;
};

struct ReplaceCase {
  const char* name;
  Bytes before;
  Bytes after;
};

class ReplaceContents : public WriteWholeFileTest,
                        public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceContents, LeavesOnlyTheNewBytes) {
  const std::filesystem::path path = folder / "photo.jpg";
  writeFileBytes(path, GetParam().before);
  ASSERT_TRUE(files.writeWholeFile(path, GetParam().after));
  EXPECT_EQ(readFileBytes(path), GetParam().after);
  EXPECT_EQ(entryNames(folder), std::vector<std::string>{"photo.jpg"});
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ReplaceContents,
    ::testing::Values(ReplaceCase{"Longer", kReplacement, kOriginal},
                      ReplaceCase{"Shorter", kOriginal, kReplacement},
                      ReplaceCase{"ToEmpty", kOriginal, {}},
                      ReplaceCase{"FromEmpty", {}, kOriginal},
                      ReplaceCase{"SeveralPieces", kOriginal, patternBytes((5u << 20) / 2 + 3)}),
    [](const ::testing::TestParamInfo<ReplaceCase>& row) { return row.param.name; });

std::string octal(mode_t mode) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + (mode & 7u)));
    mode >>= 3;
  } while (mode != 0);
  return digits;
}

class KeepsPermissionBits : public WriteWholeFileTest,
                            public ::testing::WithParamInterface<mode_t> {};

TEST_P(KeepsPermissionBits, OfTheReplacedFile) {
  const std::filesystem::path path = folder / "notes.txt";
  writeFileBytes(path, kOriginal, GetParam());
  ASSERT_TRUE(files.writeWholeFile(path, kReplacement));
  EXPECT_EQ(permissionBits(path), GetParam());
  // A write-only file has to open up before a user other than root can look.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(readFileBytes(path), kReplacement);
}

INSTANTIATE_TEST_SUITE_P(Modes, KeepsPermissionBits,
                         ::testing::Values(0600, 0640, 0644, 0660, 0755, 0200, 04755),
                         [](const ::testing::TestParamInfo<mode_t>& row) {
                           return "Mode" + octal(row.param);
                         });

struct NewFileCase {
  mode_t umask;
  mode_t expectedMode;
};

class NewFileMode : public WriteWholeFileTest, public ::testing::WithParamInterface<NewFileCase> {};

TEST_P(NewFileMode, FollowsTheUmask) {
  const ScopedUmask mask(GetParam().umask);
  const std::filesystem::path path = folder / "new.bin";
  ASSERT_TRUE(files.writeWholeFile(path, kOriginal));
  EXPECT_EQ(readFileBytes(path), kOriginal);
  EXPECT_EQ(permissionBits(path), GetParam().expectedMode);
  EXPECT_EQ(entryNames(folder), std::vector<std::string>{"new.bin"});
}

INSTANTIATE_TEST_SUITE_P(Umasks, NewFileMode,
                         ::testing::Values(NewFileCase{022, 0644}, NewFileCase{077, 0600},
                                           NewFileCase{002, 0664}, NewFileCase{0, 0666}),
                         [](const ::testing::TestParamInfo<NewFileCase>& row) {
                           return "Umask" + octal(row.param.umask);
                         });

TEST_F(WriteWholeFileTest, RelativePathIsTakenFromTheWorkingDirectory) {
  std::filesystem::current_path(folder);
  ASSERT_TRUE(files.writeWholeFile("relative.txt", kOriginal));
  EXPECT_EQ(readFileBytes(folder / "relative.txt"), kOriginal);
}

TEST_F(WriteWholeFileTest, SymlinkChainIsFollowedAndStaysLinks) {
  std::filesystem::create_directory(folder / "real");
  const std::filesystem::path target = folder / "real" / "photo.jpg";
  writeFileBytes(target, kOriginal, 0640);
  std::filesystem::create_symlink("real/photo.jpg", folder / "first");
  std::filesystem::create_symlink(folder / "first", folder / "second");

  ASSERT_TRUE(files.writeWholeFile(folder / "second", kReplacement));

  EXPECT_EQ(readFileBytes(target), kReplacement);
  EXPECT_EQ(permissionBits(target), 0640);
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "first"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "second"));
  EXPECT_EQ(std::filesystem::read_symlink(folder / "first"), "real/photo.jpg");
  EXPECT_EQ(std::filesystem::read_symlink(folder / "second"), folder / "first");
  EXPECT_EQ(entryNames(folder), (std::vector<std::string>{"first", "real", "second"}));
  EXPECT_EQ(entryNames(folder / "real"), std::vector<std::string>{"photo.jpg"});
}

TEST_F(WriteWholeFileTest, OwnerIsCarriedOverWhenRoot) {
  if (!testing::runningAsRoot()) {
    GTEST_SKIP() << "only root can own a file for another user";
  }
  const std::filesystem::path path = folder / "theirs.doc";
  writeFileBytes(path, kOriginal);
  ASSERT_EQ(::chown(path.c_str(), 4321, 8765), 0);
  ASSERT_TRUE(files.writeWholeFile(path, kReplacement));
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 4321u);
  EXPECT_EQ(status.st_gid, 8765u);
  EXPECT_EQ(readFileBytes(path), kReplacement);
}

TEST_F(WriteWholeFileTest, NameOfTheLongestLengthCanBeRewritten) {
  std::string name;
  for (int i = 0; i < 85; ++i) {
    name += "照";  // three bytes each: 255 in all
  }
  const std::filesystem::path path = folder / name;
  writeFileBytes(path, kOriginal);
  ASSERT_TRUE(files.writeWholeFile(path, kReplacement));
  EXPECT_EQ(readFileBytes(path), kReplacement);
  EXPECT_EQ(entryNames(folder), std::vector<std::string>{name});
}

bool isHiddenTempName(const std::string& name) {
  const std::string prefix = ".photo.jpg.byteshift-";
  return name.size() == prefix.size() + 10 + 4 && name.starts_with(prefix) &&
         name.ends_with(".tmp");
}

TEST_F(WriteWholeFileTest, TempFileIsNamelessPrivateAndNamedAfterTheTargetOnlyToBeRenamed) {
  const std::filesystem::path path = folder / "photo.jpg";
  writeFileBytes(path, kOriginal);
  std::vector<FaultInjector::FileOpen> opens;
  std::vector<std::string> linked;
  {
    FaultInjector injector;
    ASSERT_TRUE(files.writeWholeFile(path, kReplacement));
    ASSERT_TRUE(files.writeWholeFile(path, kOriginal));
    opens = injector.fileOpens();
    linked = injector.linkedNames();
  }
  // The file itself is opened only to read its extended attributes.
  const auto originals = std::erase_if(opens, [](const FaultInjector::FileOpen& open) {
    return open.name == "photo.jpg" && (open.flags & (O_ACCMODE | O_CREAT)) == O_RDONLY;
  });
  EXPECT_EQ(originals, 2u);
  ASSERT_EQ(opens.size(), 2u);
  for (const FaultInjector::FileOpen& open : opens) {
    EXPECT_EQ(open.flags & O_TMPFILE, O_TMPFILE);
    EXPECT_EQ(open.mode, 0600u);
  }
  ASSERT_EQ(linked.size(), 2u);
  EXPECT_TRUE(isHiddenTempName(linked[0])) << linked[0];
  EXPECT_TRUE(isHiddenTempName(linked[1])) << linked[1];
  EXPECT_NE(linked[0], linked[1]);
}

// As on a vfat stick, which has no nameless files.
TEST_F(WriteWholeFileTest, NamedTempIsExclusivePrivateAndHiddenWhereNamelessOnesAreRefused) {
  const std::filesystem::path path = folder / "photo.jpg";
  writeFileBytes(path, kOriginal);
  std::vector<FaultInjector::FileOpen> opens;
  {
    FaultInjector injector;
    injector.failCall("openat tmpfile", EOPNOTSUPP, 1);
    injector.failCall("openat tmpfile", EISDIR, 2);
    ASSERT_TRUE(files.writeWholeFile(path, kReplacement));
    ASSERT_TRUE(files.writeWholeFile(path, kOriginal));
    opens = injector.fileOpens();
  }
  std::vector<FaultInjector::FileOpen> named;
  std::copy_if(opens.begin(), opens.end(), std::back_inserter(named),
               [](const FaultInjector::FileOpen& open) { return (open.flags & O_CREAT) != 0; });
  ASSERT_EQ(named.size(), 2u);
  for (const FaultInjector::FileOpen& open : named) {
    EXPECT_TRUE(isHiddenTempName(open.name)) << open.name;
    EXPECT_EQ(open.flags & (O_CREAT | O_EXCL), O_CREAT | O_EXCL);
    EXPECT_EQ(open.mode, 0600u);
  }
  EXPECT_NE(named[0].name, named[1].name);
  EXPECT_EQ(readFileBytes(path), kOriginal);
  EXPECT_EQ(entryNames(folder), std::vector<std::string>{"photo.jpg"});
}

// Each case leaves the folder as it was: a refused write touches nothing.
struct RefusalCase {
  const char* name;
  // Makes the folder's contents and returns the path to write.
  std::filesystem::path (*make)(const std::filesystem::path& folder);
};

std::filesystem::path makeReadOnlyFile(const std::filesystem::path& folder) {
  writeFileBytes(folder / "photo.jpg", kOriginal, 0444);
  return folder / "photo.jpg";
}

std::filesystem::path makeFileWithNoPermissions(const std::filesystem::path& folder) {
  writeFileBytes(folder / "photo.jpg", kOriginal, 0000);
  return folder / "photo.jpg";
}

std::filesystem::path makeLinkToReadOnlyFile(const std::filesystem::path& folder) {
  makeReadOnlyFile(folder);
  std::filesystem::create_symlink("photo.jpg", folder / "link");
  return folder / "link";
}

std::filesystem::path makeFileInReadOnlyFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directory(folder / "locked");
  writeFileBytes(folder / "locked" / "photo.jpg", kOriginal, 0644);
  EXPECT_EQ(::chmod((folder / "locked").c_str(), 0555), 0);
  return folder / "locked" / "photo.jpg";
}

std::filesystem::path makeNewFileInReadOnlyFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directory(folder / "locked");
  EXPECT_EQ(::chmod((folder / "locked").c_str(), 0555), 0);
  return folder / "locked" / "new.jpg";
}

std::filesystem::path makeFolderAtPath(const std::filesystem::path& folder) {
  std::filesystem::create_directory(folder / "album");
  return folder / "album";
}

std::filesystem::path makeFifo(const std::filesystem::path& folder) {
  EXPECT_EQ(::mkfifo((folder / "pipe").c_str(), 0666), 0);
  return folder / "pipe";
}

std::filesystem::path makeDanglingLink(const std::filesystem::path& folder) {
  std::filesystem::create_symlink("gone.jpg", folder / "link");
  return folder / "link";
}

std::filesystem::path makeMissingParent(const std::filesystem::path& folder) {
  return folder / "no-such-folder" / "photo.jpg";
}

std::filesystem::path makeTrailingSlash(const std::filesystem::path& folder) {
  return folder / "photo.jpg" / "";
}

std::filesystem::path makeEmptyPath(const std::filesystem::path& /*folder*/) { return {}; }

class RefusedWrite : public WriteWholeFileTest,
                     public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedWrite, ReturnsFalseAndTouchesNothing) {
  const std::filesystem::path path = GetParam().make(folder);
  const auto before = folderState(folder);
  EXPECT_FALSE(files.writeWholeFile(path, kReplacement));
  EXPECT_EQ(folderState(folder), before);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RefusedWrite,
    ::testing::Values(RefusalCase{"ReadOnlyFileEvenForRoot", makeReadOnlyFile},
                      RefusalCase{"FileWithNoPermissions", makeFileWithNoPermissions},
                      RefusalCase{"LinkToReadOnlyFile", makeLinkToReadOnlyFile},
                      RefusalCase{"FileInReadOnlyFolderEvenForRoot", makeFileInReadOnlyFolder},
                      RefusalCase{"NewFileInReadOnlyFolder", makeNewFileInReadOnlyFolder},
                      RefusalCase{"Folder", makeFolderAtPath}, RefusalCase{"Fifo", makeFifo},
                      RefusalCase{"DanglingSymlink", makeDanglingLink},
                      RefusalCase{"MissingParentFolder", makeMissingParent},
                      RefusalCase{"TrailingSlash", makeTrailingSlash},
                      RefusalCase{"EmptyPath", makeEmptyPath}),
    [](const ::testing::TestParamInfo<RefusalCase>& row) { return row.param.name; });

TEST_F(WriteWholeFileTest, FileOnReadOnlyMountIsRefused) {
  const std::filesystem::path path = makeFileInReadOnlyFolder(folder);
  ASSERT_EQ(::chmod((folder / "locked").c_str(), 0755), 0);
  const auto before = folderState(folder);
  FaultInjector injector;
  injector.readOnlyMount = true;
  EXPECT_FALSE(files.writeWholeFile(path, kReplacement));
  EXPECT_EQ(folderState(folder), before);
  EXPECT_EQ(injector.count("openat file"), 0u);
}

// Lowers the file-size limit for one test and puts everything back.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    ::sigaction(SIGXFSZ, nullptr, &savedAction_);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::sigaction(SIGXFSZ, &savedAction_, nullptr);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  struct sigaction savedAction_ {};
};

TEST_F(WriteWholeFileTest, FileSizeLimitFailsTheWriteInsteadOfKillingTheProcess) {
  const std::filesystem::path path = folder / "photo.jpg";
  writeFileBytes(path, kOriginal);
  const auto before = folderState(folder);
  bool written = true;
  {
    const ScopedFileSizeLimit limit(4096);
    ignoreFileSizeSignal();
    written = files.writeWholeFile(path, patternBytes(8192));
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(folderState(folder), before);
}

}  // namespace
}  // namespace byteshift
