// The file commands and the settings write against failures that the Linux
// kernel itself reports: a full tmpfs (ENOSPC), a file size limit (EFBIG), a
// folder the user may not write (EACCES) and a read-only mount (EROFS). Each
// case first makes sure the kernel really refuses a write there, then runs
// the real commands and the real settings write. What is refused leaves the
// folder exactly as it was, with no temp file and no notice. On a tmpfs with
// no room for a copy the file commands are not refused: they rewrite the
// file where it is, its journal kept in the user's folder elsewhere.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "commands/file_command.h"
#include "files/posix/file_services_posix.h"
#include "files/posix/journal_file.h"
#include "scripted_ui.h"
#include "settings/gbk_texts.h"
#include "settings/settings_file.h"
#include "settings_sample.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using testing::ChildReport;
using testing::folderState;
using testing::patternBytes;
using testing::runInChild;
using testing::TempFolderTest;

constexpr std::size_t kFileSize = 96 * 1024;
// Room for both files, but not for a copy of either.
constexpr const char* kTinyTmpfs = "size=256k,mode=0755";
constexpr std::size_t kFileSizeLimit = 32 * 1024;
const std::filesystem::path kPhotoName = "photo.jpg";
const std::filesystem::path kWritableFolder = "writable";
const std::filesystem::path kSettingsName = "\xE9\x85\x8D\xE7\xBD\xAE.ini";  // 配置.ini
// A settings file that does not exist yet: the first toggle creates it.
const std::filesystem::path kNewSettingsName =
    "\xE6\x96\xB0\xE9\x85\x8D\xE7\xBD\xAE.ini";  // 新配置.ini

std::string errnoText(int error) {
  return error == 0 ? std::string("no error") : std::string(std::strerror(error));
}

bool writeTextFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out.flush());
}

// The user's file and a settings file that holds 是, each kFileSize bytes.
bool placeFiles(const std::filesystem::path& folder) {
  const Bytes photo = patternBytes(kFileSize);
  std::string settings = testing::sampleSettings(kFileSize, kGbkYes);
  settings.resize(kFileSize, '\n');
  return writeTextFile(folder / kPhotoName,
                       {reinterpret_cast<const char*>(photo.data()), photo.size()}) &&
         writeTextFile(folder / kSettingsName, settings);
}

bool writeProcFile(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out.flush());
}

// A mount table of this process's own: directly when we may, otherwise in a
// new user namespace where we are root. Empty when it worked, else why not.
std::string enterPrivateMounts() {
  if (::unshare(CLONE_NEWNS) != 0) {
    const std::string direct = errnoText(errno);
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return "neither a mount namespace (" + direct + ") nor a user namespace (" +
             errnoText(errno) + ") can be made here";
    }
    if (!writeProcFile("/proc/self/setgroups", "deny") ||
        !writeProcFile("/proc/self/uid_map", "0 " + std::to_string(user) + " 1") ||
        !writeProcFile("/proc/self/gid_map", "0 " + std::to_string(group) + " 1")) {
      return "the user namespace's id maps cannot be written";
    }
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return "mounts cannot be made private: " + errnoText(errno);
  }
  return {};
}

// Creates a file in folder and writes size bytes to it, then removes it.
// Returns the errno of the first refusal, 0 if everything went through.
int probeWrite(const std::filesystem::path& folder, std::size_t size) {
  const std::filesystem::path probe = folder / "probe";
  const int file = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (file < 0) {
    return errno;
  }
  const std::string block(4096, 'x');
  int error = 0;
  for (std::size_t done = 0; done < size && error == 0;) {
    const ssize_t written = ::write(file, block.data(), std::min(block.size(), size - done));
    if (written < 0) {
      error = errno;
    } else {
      done += static_cast<std::size_t>(written);
    }
  }
  ::close(file);
  ::unlink(probe.c_str());
  return error;
}

Bytes shiftedByThree(Bytes bytes) {
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(byte + 3);
  }
  return bytes;
}

// What the file commands do where the kernel refuses a copy of the file.
enum class FileCommands {
  Refused,  // quietly, and they leave no trace
  InPlace,  // done where the file is; encrypt then decrypt gives it back
};

ino_t inodeOf(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Both commands on the user's file, as the row says, then a settings
// change, which may leave no trace. Where even a small new file is refused,
// so must be a new settings file.
void tryEveryWrite(const std::filesystem::path& folder, FileCommands commands, bool refusesNewFiles,
                   ChildReport& report) {
  const auto before = folderState(folder);
  report.check(before.count(kPhotoName.string()) == 1 && before.count(kSettingsName.string()) == 1,
               "the files cannot be seen in the folder");
  auto encrypted = before;
  encrypted[kPhotoName.string()].contents = shiftedByThree(patternBytes(kFileSize));
  const ino_t photo = inodeOf(folder / kPhotoName);
  PosixFileServices files;
  testing::ScriptedUi ui;
  SecretText lastPassword;
  for (const FileCommand* command : {&kEncryptCommand, &kDecryptCommand}) {
    ui.promptAnswers.emplace_back("abc");
    ui.fileChoices.emplace_back(folder / kPhotoName);
    runFileCommand(ui, files, *command, {lastPassword});
    const bool encrypting = command == &kEncryptCommand;
    report.check(folderState(folder) ==
                     (commands == FileCommands::InPlace && encrypting ? encrypted : before),
                 std::string(command->promptTitle) + (commands == FileCommands::InPlace
                                                          ? " did not rewrite the file alone"
                                                          : " changed the folder or left a file"));
  }
  if (commands == FileCommands::InPlace) {
    report.check(ui.notices == std::vector<std::string>{"加密成功！", "解密成功！"},
                 "the commands did not both report their success");
    report.check(inodeOf(folder / kPhotoName) == photo, "the file was not rewritten where it is");
    const std::filesystem::path journals = posix::userJournalFolder();
    report.check(!std::filesystem::exists(journals) || std::filesystem::is_empty(journals),
                 "a journal is left");
  } else {
    report.check(ui.notices.empty(), "a notice was shown");
  }
  report.check(ui.fileDialogsShown == 2, "the commands did not reach the file");
  writeStartupNoticeSetting(files, folder / kSettingsName, kGbkNo);
  report.check(folderState(folder) == before, "the settings write changed the folder");
  report.check(readStartupNoticeSetting(files, folder / kSettingsName) == kGbkYes,
               "the settings file no longer reads 是");
  if (refusesNewFiles) {
    writeStartupNoticeSetting(files, folder / kNewSettingsName, kGbkNo);
    report.check(folderState(folder) == before, "creating a settings file left a trace");
  }
}

// Prepares the refusal in the child and names the folder to write in; an
// empty folder means the case cannot run here (the report says why).
using Prepare = std::filesystem::path (*)(const std::filesystem::path& scratch, ChildReport&);

std::filesystem::path fullTmpfs(const std::filesystem::path& scratch, ChildReport& report) {
  if (const std::string why = enterPrivateMounts(); !why.empty()) {
    report.skip(why);
    return {};
  }
  if (::mount("tmpfs", scratch.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, kTinyTmpfs) != 0) {
    report.skip("a tmpfs cannot be mounted: " + errnoText(errno));
    return {};
  }
  report.check(placeFiles(scratch), "the files do not fit the tmpfs");
  return scratch;
}

// Not a byte free: even the smallest new file is refused.
std::filesystem::path completelyFullTmpfs(const std::filesystem::path& scratch,
                                          ChildReport& report) {
  const std::filesystem::path where = fullTmpfs(scratch, report);
  if (!where.empty()) {
    report.check(probeWrite(where, 1) == 0, "the tmpfs has no room even before it is filled");
    std::ofstream filler(where / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  return where;
}

std::filesystem::path fileSizeLimit(const std::filesystem::path& scratch, ChildReport& report) {
  report.check(placeFiles(scratch), "the files cannot be written");
  ignoreFileSizeSignal();
  // The hard limit stays open, so that the check after the case can lift it.
  const rlimit limit{kFileSizeLimit, RLIM_INFINITY};
  report.check(::setrlimit(RLIMIT_FSIZE, &limit) == 0, "RLIMIT_FSIZE cannot be set");
  return scratch;
}

// As root, the writer is switched to nobody, since root may write anywhere;
// anyone else is refused by the folder's mode alone.
std::filesystem::path folderWithoutWritePermission(const std::filesystem::path& scratch,
                                                   ChildReport& report) {
  const std::filesystem::path writable = scratch / kWritableFolder;
  std::filesystem::create_directory(writable);
  report.check(placeFiles(scratch) && placeFiles(writable), "the files cannot be written");
  if (::geteuid() != 0) {
    report.check(::chmod(scratch.c_str(), 0555) == 0, "the folder cannot be made read-only");
    return scratch;
  }
  const passwd* nobody = ::getpwnam("nobody");
  const uid_t user = nobody ? nobody->pw_uid : 65534;
  const gid_t group = nobody ? nobody->pw_gid : 65534;
  // The files are the user's own and writable; only the folder refuses.
  for (const std::filesystem::path& name : {kPhotoName, kSettingsName}) {
    report.check(::chown((scratch / name).c_str(), user, group) == 0 &&
                     ::chown((writable / name).c_str(), user, group) == 0,
                 "chown failed");
  }
  report.check(::chown(writable.c_str(), user, group) == 0, "chown failed");
  // Or the command would fail for want of a journal folder, even where it
  // may write.
  report.check(testing::giveJournalFolderTo(user, group, scratch.parent_path() / "nobody-state"),
               "nobody cannot be given a journal folder");
  report.check(
      ::chmod(scratch.c_str(), 0755) == 0 && ::chmod(scratch.parent_path().c_str(), 0755) == 0,
      "the folders cannot be opened to nobody");
  if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
      ::setresuid(user, user, user) != 0) {
    report.skip("cannot switch to the user nobody: " + errnoText(errno));
    return {};
  }
  if (::access(scratch.c_str(), X_OK) != 0) {
    report.skip("the user nobody cannot reach " + scratch.string() + " (set TMPDIR elsewhere)");
    return {};
  }
  // Otherwise the commands would fail for a reason other than the folder.
  report.check(::access((scratch / kPhotoName).c_str(), R_OK | W_OK) == 0,
               "nobody cannot read and write the file itself");
  return scratch;
}

std::filesystem::path readOnlyBindMount(const std::filesystem::path& scratch, ChildReport& report) {
  const std::filesystem::path files = scratch / "files";
  const std::filesystem::path view = scratch / "view";
  std::filesystem::create_directory(files);
  std::filesystem::create_directory(view);
  report.check(placeFiles(files), "the files cannot be written");
  if (const std::string why = enterPrivateMounts(); !why.empty()) {
    report.skip(why);
    return {};
  }
  if (::mount(files.c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      ::mount(nullptr, view.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    report.skip("a read-only bind mount cannot be made: " + errnoText(errno));
    return {};
  }
  return view;
}

// Lifts the refusal after the case, or names a folder where it does not
// hold, so that the same command can be seen to work there.
using Lift = std::filesystem::path (*)(const std::filesystem::path& where);

std::filesystem::path freeTheTmpfs(const std::filesystem::path& where) {
  std::filesystem::remove(where / kSettingsName);
  std::filesystem::remove(where / "filler");
  return where;
}

std::filesystem::path raiseTheSizeLimit(const std::filesystem::path& where) {
  const rlimit open{RLIM_INFINITY, RLIM_INFINITY};
  return ::setrlimit(RLIMIT_FSIZE, &open) == 0 ? where : std::filesystem::path();
}

std::filesystem::path writableSubfolder(const std::filesystem::path& where) {
  return where / kWritableFolder;
}

std::filesystem::path writableOriginal(const std::filesystem::path& where) {
  return where.parent_path() / "files";
}

// Without the refusal the very same command succeeds; otherwise the case
// would pass for a reason that has nothing to do with the kernel.
void expectTheCommandToWork(const std::filesystem::path& folder, ChildReport& report) {
  report.check(!folder.empty(), "the refusal cannot be lifted");
  PosixFileServices files;
  testing::ScriptedUi ui;
  SecretText lastPassword;
  ui.promptAnswers.emplace_back("abc");
  ui.fileChoices.emplace_back(folder / kPhotoName);
  runFileCommand(ui, files, kEncryptCommand, {lastPassword});
  report.check(
      ui.notices == std::vector<std::string>{"加密成功！"} &&
          testing::readFileBytes(folder / kPhotoName) == shiftedByThree(patternBytes(kFileSize)),
      "without the refusal the command still fails in " + folder.string());
}

struct KernelFailureCase {
  const char* name;
  int expectedError;
  Prepare prepare;
  FileCommands commands;
  bool refusesNewFiles;
  Lift lift;
};

void PrintTo(const KernelFailureCase& row, std::ostream* out) { *out << row.name; }

class KernelFailure : public TempFolderTest,
                      public ::testing::WithParamInterface<KernelFailureCase> {};

TEST_P(KernelFailure, WhatIsRefusedLeavesNoTraceAndNoNotice) {
  const std::filesystem::path scratch = folder / "scratch";
  std::filesystem::create_directory(scratch);
  runInChild([&](ChildReport& report) {
    const std::filesystem::path where = GetParam().prepare(scratch, report);
    if (where.empty()) {
      return;
    }
    const int refusal = probeWrite(where, kFileSize);
    report.check(refusal == GetParam().expectedError, "the kernel was to refuse a copy with " +
                                                          errnoText(GetParam().expectedError) +
                                                          ", but gave " + errnoText(refusal));
    if (GetParam().refusesNewFiles) {
      const int small = probeWrite(where, 1);
      report.check(small == GetParam().expectedError,
                   "the kernel was to refuse a new file, but gave " + errnoText(small));
    }
    tryEveryWrite(where, GetParam().commands, GetParam().refusesNewFiles, report);
    expectTheCommandToWork(GetParam().lift(where), report);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Linux, KernelFailure,
    ::testing::Values(KernelFailureCase{"NoRoomForACopyOnTinyTmpfs", ENOSPC, fullTmpfs,
                                        FileCommands::InPlace, false, freeTheTmpfs},
                      KernelFailureCase{"CompletelyFullTmpfs", ENOSPC, completelyFullTmpfs,
                                        FileCommands::InPlace, true, freeTheTmpfs},
                      KernelFailureCase{"FileSizeLimit", EFBIG, fileSizeLimit,
                                        FileCommands::Refused, false, raiseTheSizeLimit},
                      KernelFailureCase{"FolderWithoutWritePermission", EACCES,
                                        folderWithoutWritePermission, FileCommands::Refused, true,
                                        writableSubfolder},
                      KernelFailureCase{"ReadOnlyBindMount", EROFS, readOnlyBindMount,
                                        FileCommands::Refused, true, writableOriginal}),
    [](const ::testing::TestParamInfo<KernelFailureCase>& row) { return row.param.name; });

// What a batch's summary says of a file that the kernel's refusal left: a
// disk with no room for a copy nor for the journal, which is kept on the
// same full disk here, and a read-only mount.
struct ReasonCase {
  const char* name;
  Prepare prepare;
  bool journalsOnTheSameDisk;
  FailureReason reason;
};

void PrintTo(const ReasonCase& row, std::ostream* out) { *out << row.name; }

class KernelReason : public TempFolderTest, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(KernelReason, IsToldForTheFileItLeft) {
  const std::filesystem::path scratch = folder / "scratch";
  std::filesystem::create_directory(scratch);
  runInChild([&](ChildReport& report) {
    const std::filesystem::path where = GetParam().prepare(scratch, report);
    if (where.empty()) {
      return;
    }
    if (GetParam().journalsOnTheSameDisk) {
      const std::filesystem::path state = where / "state";
      report.check(
          ::mkdir(state.c_str(), 0700) == 0 && ::setenv("XDG_STATE_HOME", state.c_str(), 1) == 0,
          "no journal folder can be made on the disk");
    }
    const Bytes photo = testing::readFileBytes(where / kPhotoName);
    const std::vector<std::string> names = testing::entryNames(where);
    PosixFileServices files;
    const ChunkTransform addThree =
        ChunkTransform::addition(3, [](std::span<std::uint8_t> chunk, std::uint8_t amount) {
          for (std::uint8_t& byte : chunk) {
            byte = static_cast<std::uint8_t>(byte + amount);
          }
        });
    const RewriteProgress goOn = [](std::uint64_t, std::uint64_t) { return true; };
    const RewriteResult result =
        files.rewriteFile(where / kPhotoName, {addThree, goOn, std::nullopt, true});
    report.check(result.status == RewriteStatus::Failed, "the rewrite was not refused");
    report.check(result.reason == GetParam().reason,
                 "the reason was " + std::to_string(static_cast<int>(result.reason)));
    report.check(
        testing::readFileBytes(where / kPhotoName) == photo && testing::entryNames(where) == names,
        "the file or its folder changed");
    if (GetParam().journalsOnTheSameDisk) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(where / "state")) {
        report.check(!entry.is_regular_file(), "a journal is left: " + entry.path().string());
      }
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Linux, KernelReason,
                         ::testing::Values(ReasonCase{"CompletelyFullTmpfs", completelyFullTmpfs,
                                                      true, FailureReason::NoSpace},
                                           ReasonCase{"ReadOnlyBindMount", readOnlyBindMount, false,
                                                      FailureReason::ReadOnly}),
                         [](const ::testing::TestParamInfo<ReasonCase>& row) {
                           return row.param.name;
                         });

}  // namespace
}  // namespace byteshift
