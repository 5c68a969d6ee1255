#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files/posix/journal_file.h"
#include "files/posix/system_calls.h"

namespace byteshift::testing {

// Puts hooks in place of the file layer's system calls for its lifetime.
// Every call is recorded by name ("openat file", "fsync folder", ...), and a
// chosen call fails with a chosen errno, so that each step can be broken.
// Opens are told apart: "openat folder", "openat tmpfile" (a nameless temp),
// "openat temp" (a named one, created) and "openat file" (anything else);
// so are "sync_file_range start" (no waiting) and "sync_file_range wait", and
// "fadvise sequential" and "fadvise dontneed".
class FaultInjector {
 public:
  struct FileOpen {
    std::string name;
    int flags;
    mode_t mode;
  };

  // A read, write, pread, pwrite, sync_file_range or fadvise, in the order
  // they came, with the bytes each covered: for a read or write, from the
  // file's offset (a pread's or pwrite's own), as
  // many as it moved (0 when it failed); a length of 0 in a fadvise reaches
  // to the end of the file.
  struct RangeCall {
    std::string name;  // as in the log
    std::size_t at;    // its place in the log
    int descriptor;
    std::uint64_t offset;
    std::uint64_t length;
    bool failed;
    std::uint64_t end() const { return offset + length; }
  };

  FaultInjector() : installed_(hooks()) { active() = this; }
  ~FaultInjector() { active() = nullptr; }
  FaultInjector(const FaultInjector&) = delete;
  FaultInjector& operator=(const FaultInjector&) = delete;

  // Fails the nth recorded call, counting from 1.
  void failNthCall(int n, int error) {
    failNth_ = n;
    nthError_ = error;
  }

  // Fails the given occurrence (from 1) of the named call.
  void failCall(std::string name, int error, int occurrence = 1) {
    planned_.push_back({std::move(name), occurrence, error});
  }

  // Each write takes at most half of what it is offered.
  bool shortWrites = false;
  // The folder's mount reports itself read-only.
  bool readOnlyMount = false;
  // The folder's mount reports this much free space.
  std::optional<std::uint64_t> freeSpace;
  // Runs once, before the first read reaches the file.
  std::function<void()> beforeFirstRead;
  // The folder whose calls, and whose files' calls, are named as the
  // journals'.
  std::filesystem::path journalFolder = posix::userJournalFolder();

  // Runs action once, just before the given occurrence (from 1) of the named
  // call reaches the system: another program acting mid-rewrite.
  void runBefore(std::string name, std::function<void()> action, int occurrence = 1) {
    actions_.push_back({std::move(name), occurrence, std::move(action)});
  }

  const std::vector<std::string>& log() const { return log_; }
  const std::vector<FileOpen>& fileOpens() const { return fileOpens_; }
  const std::vector<RangeCall>& rangeCalls() const { return rangeCalls_; }
  // The names nameless temps were linked under.
  const std::vector<std::string>& linkedNames() const { return linkedNames_; }

  std::size_t count(const std::string& name) const {
    return static_cast<std::size_t>(std::count(log_.begin(), log_.end(), name));
  }

 private:
  struct PlannedFailure {
    std::string name;
    int occurrence;
    int error;
  };

  struct PlannedAction {
    std::string name;
    int occurrence;
    std::function<void()> action;
  };

  static FaultInjector*& active() {
    static FaultInjector* injector = nullptr;
    return injector;
  }

  static const posix::SystemCalls& real() { return posix::realSystemCalls(); }

  static std::string kindOf(int descriptor) {
    if (active()->journalFolders_.count(descriptor) == 1) {
      return "journal folder";
    }
    if (active()->journals_.count(descriptor) == 1) {
      return "journal";
    }
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode) ? "folder" : "file";
  }

  // Records the call; true, with errno set, when it is to fail.
  bool shouldFail(const std::string& name) {
    log_.push_back(name);
    const int occurrence = ++seen_[name];
    for (PlannedAction& planned : actions_) {
      if (planned.name == name && planned.occurrence == occurrence && planned.action) {
        std::function<void()> action = std::move(planned.action);
        planned.action = nullptr;
        action();
      }
    }
    if (static_cast<int>(log_.size()) == failNth_) {
      errno = nthError_;
      return true;
    }
    for (const PlannedFailure& failure : planned_) {
      if (failure.name == name && failure.occurrence == occurrence) {
        errno = failure.error;
        return true;
      }
    }
    return false;
  }

  static bool fails(const std::string& name) { return active()->shouldFail(name); }

  static void recordRange(std::string name, int descriptor, std::uint64_t offset,
                          std::uint64_t length, bool failed) {
    FaultInjector& injector = *active();
    injector.rangeCalls_.push_back(
        {std::move(name), injector.log_.size() - 1, descriptor, offset, length, failed});
  }

  // Where a read or write starts: the file's offset, read without a call of
  // the table.
  static std::uint64_t offsetOf(int descriptor) {
    const off_t offset = ::lseek(descriptor, 0, SEEK_CUR);
    return offset < 0 ? 0 : static_cast<std::uint64_t>(offset);
  }

  // The bytes a read or write moved, and its record.
  static ssize_t recordTransfer(const std::string& name, int descriptor, std::uint64_t offset,
                                ssize_t moved) {
    recordRange(name, descriptor, offset, moved > 0 ? static_cast<std::uint64_t>(moved) : 0,
                moved < 0);
    return moved;
  }

  // A call on a journal, or on the journals' folder, gets that word after
  // its name.
  static std::string onJournal(std::string name, int descriptor) {
    const FaultInjector& injector = *active();
    if (injector.journalFolders_.count(descriptor) == 1) {
      return name + " journal folder";
    }
    return injector.journals_.count(descriptor) == 1 ? name + " journal" : name;
  }

  // What the journals' folder holds.
  static std::string inJournalFolder(std::string name, int folder) {
    return active()->journalFolders_.count(folder) == 1 ? name + " journal" : name;
  }

  bool isJournalFolder(int folder, const char* name) const {
    return folder == AT_FDCWD && !journalFolder.empty() &&
           std::filesystem::path(name).lexically_normal() == journalFolder.lexically_normal();
  }

  static std::string kindOfOpen(int folder, const char* name, int flags) {
    if (active()->journalFolders_.count(folder) == 1) {
      return "journal";
    }
    if ((flags & O_TMPFILE) == O_TMPFILE) {
      return "tmpfile";
    }
    if ((flags & O_DIRECTORY) != 0) {
      return active()->isJournalFolder(folder, name) ? "journal folder" : "folder";
    }
    return (flags & O_CREAT) != 0 ? "temp" : "file";
  }

  static char* realpath(const char* path, char* resolved) {
    return fails("realpath") ? nullptr : real().realpath(path, resolved);
  }

  static int lstat(const char* path, struct stat* status) {
    return fails("lstat") ? -1 : real().lstat(path, status);
  }

  static int faccessat(int folder, const char* name, int mode, int flags) {
    return fails("faccessat") ? -1 : real().faccessat(folder, name, mode, flags);
  }

  static int fstatat(int folder, const char* name, struct stat* status, int flags) {
    return fails(inJournalFolder("fstatat", folder)) ? -1
                                                     : real().fstatat(folder, name, status, flags);
  }

  // Cannot fail, so it is not recorded either.
  static mode_t umask(mode_t mask) { return real().umask(mask); }

  static int openat(int folder, const char* name, int flags, mode_t mode) {
    const std::string kind = kindOfOpen(folder, name, flags);
    if (kind != "folder" && kind != "journal folder") {
      active()->fileOpens_.push_back({name, flags, mode});
    }
    if (fails("openat " + kind)) {
      return -1;
    }
    const int opened = real().openat(folder, name, flags, mode);
    if (opened >= 0 && kind == "journal folder") {
      active()->journalFolders_.insert(opened);
    } else if (opened >= 0 && kind == "journal") {
      active()->journals_.insert(opened);
    }
    return opened;
  }

  static int close(int descriptor) {
    const bool failing = fails("close " + kindOf(descriptor));
    const int saved = errno;
    active()->journalFolders_.erase(descriptor);
    active()->journals_.erase(descriptor);
    // Linux releases the descriptor even when close reports an error.
    const int result = real().close(descriptor);
    if (failing) {
      errno = saved;
      return -1;
    }
    return result;
  }

  static int fstat(int descriptor, struct stat* status) {
    return fails("fstat " + kindOf(descriptor)) ? -1 : real().fstat(descriptor, status);
  }

  static int fstatvfs(int descriptor, struct statvfs* status) {
    if (fails("fstatvfs")) {
      return -1;
    }
    const int result = real().fstatvfs(descriptor, status);
    if (result == 0 && active()->readOnlyMount) {
      status->f_flag |= ST_RDONLY;
    }
    if (result == 0 && active()->freeSpace) {
      status->f_bavail = static_cast<fsblkcnt_t>(*active()->freeSpace / status->f_frsize);
    }
    return result;
  }

  static int flock(int descriptor, int operation) {
    return fails(onJournal("flock", descriptor)) ? -1 : real().flock(descriptor, operation);
  }

  // Told apart by command: "fcntl duplicate", "fcntl setsig", "fcntl
  // setlease read", "fcntl setlease write", "fcntl unlease", "fcntl
  // getlease".
  static std::string nameOfFcntl(int command, int argument) {
    switch (command) {
      case F_DUPFD_CLOEXEC:
        return "fcntl duplicate";
      case F_SETSIG:
        return "fcntl setsig";
      case F_GETLEASE:
        return "fcntl getlease";
      case F_SETLEASE:
        return argument == F_UNLCK   ? "fcntl unlease"
               : argument == F_WRLCK ? "fcntl setlease write"
                                     : "fcntl setlease read";
      default:
        return "fcntl";
    }
  }

  static int fcntl(int descriptor, int command, int argument) {
    return fails(nameOfFcntl(command, argument)) ? -1 : real().fcntl(descriptor, command, argument);
  }

  static std::string nameOfAdvice(int advice) {
    switch (advice) {
      case POSIX_FADV_SEQUENTIAL:
        return "fadvise sequential";
      case POSIX_FADV_DONTNEED:
        return "fadvise dontneed";
      case POSIX_FADV_WILLNEED:
        return "fadvise willneed";
      default:
        return "fadvise";
    }
  }

  static int fadvise(int descriptor, off_t offset, off_t length, int advice) {
    const std::string name = nameOfAdvice(advice);
    // posix_fadvise gives its error back instead of setting errno.
    const bool failing = fails(name);
    const int error = errno;
    recordRange(name, descriptor, static_cast<std::uint64_t>(offset),
                static_cast<std::uint64_t>(length), failing);
    return failing ? error : real().fadvise(descriptor, offset, length, advice);
  }

  static ssize_t read(int descriptor, void* buffer, std::size_t count) {
    const std::uint64_t offset = offsetOf(descriptor);
    if (fails("read")) {
      return recordTransfer("read", descriptor, offset, -1);
    }
    if (active()->beforeFirstRead) {
      std::function<void()> action = std::move(active()->beforeFirstRead);
      active()->beforeFirstRead = nullptr;
      action();
    }
    return recordTransfer("read", descriptor, offset, real().read(descriptor, buffer, count));
  }

  static ssize_t write(int descriptor, const void* buffer, std::size_t count) {
    const std::uint64_t offset = offsetOf(descriptor);
    if (fails("write")) {
      return recordTransfer("write", descriptor, offset, -1);
    }
    if (active()->shortWrites && count > 1) {
      count /= 2;
    }
    return recordTransfer("write", descriptor, offset, real().write(descriptor, buffer, count));
  }

  static ssize_t pread(int descriptor, void* buffer, std::size_t count, off_t offset) {
    const auto at = static_cast<std::uint64_t>(offset);
    const std::string name = onJournal("pread", descriptor);
    if (fails(name)) {
      return recordTransfer(name, descriptor, at, -1);
    }
    return recordTransfer(name, descriptor, at, real().pread(descriptor, buffer, count, offset));
  }

  static ssize_t pwrite(int descriptor, const void* buffer, std::size_t count, off_t offset) {
    const auto at = static_cast<std::uint64_t>(offset);
    const std::string name = onJournal("pwrite", descriptor);
    if (fails(name)) {
      return recordTransfer(name, descriptor, at, -1);
    }
    if (active()->shortWrites && count > 1) {
      count /= 2;
    }
    return recordTransfer(name, descriptor, at, real().pwrite(descriptor, buffer, count, offset));
  }

  static int syncFileRange(int descriptor, off_t offset, off_t length, unsigned int flags) {
    const std::string name = (flags & SYNC_FILE_RANGE_WAIT_AFTER) != 0 ? "sync_file_range wait"
                                                                       : "sync_file_range start";
    const bool failing = fails(name);
    const int error = errno;
    recordRange(name, descriptor, static_cast<std::uint64_t>(offset),
                static_cast<std::uint64_t>(length), failing);
    if (failing) {
      errno = error;
      return -1;
    }
    return real().syncFileRange(descriptor, offset, length, flags);
  }

  static int fsync(int descriptor) {
    return fails("fsync " + kindOf(descriptor)) ? -1 : real().fsync(descriptor);
  }

  static int fchmod(int descriptor, mode_t mode) {
    return fails("fchmod") ? -1 : real().fchmod(descriptor, mode);
  }

  static int fchown(int descriptor, uid_t owner, gid_t group) {
    return fails("fchown") ? -1 : real().fchown(descriptor, owner, group);
  }

  static ssize_t flistxattr(int descriptor, char* names, std::size_t size) {
    return fails("flistxattr") ? -1 : real().flistxattr(descriptor, names, size);
  }

  static ssize_t fgetxattr(int descriptor, const char* name, void* value, std::size_t size) {
    return fails("fgetxattr") ? -1 : real().fgetxattr(descriptor, name, value, size);
  }

  static int fsetxattr(int descriptor, const char* name, const void* value, std::size_t size,
                       int flags) {
    return fails("fsetxattr") ? -1 : real().fsetxattr(descriptor, name, value, size, flags);
  }

  static int fremovexattr(int descriptor, const char* name) {
    return fails("fremovexattr") ? -1 : real().fremovexattr(descriptor, name);
  }

  static int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    if (fails("linkat")) {
      return -1;
    }
    const int result = real().linkat(fromFolder, from, toFolder, to, flags);
    if (result == 0) {
      active()->linkedNames_.emplace_back(to);
    }
    return result;
  }

  static int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    return fails("renameat") ? -1 : real().renameat(fromFolder, from, toFolder, to);
  }

  static int unlinkat(int folder, const char* name, int flags) {
    return fails(inJournalFolder("unlinkat", folder)) ? -1 : real().unlinkat(folder, name, flags);
  }

  static int mkdirat(int folder, const char* name, mode_t mode) {
    return fails("mkdirat") ? -1 : real().mkdirat(folder, name, mode);
  }

  static int listFolder(int folder, std::vector<std::string>* names) {
    const std::string name =
        active()->journalFolders_.count(folder) == 1 ? "list journal folder" : "list folder";
    return fails(name) ? -1 : real().listFolder(folder, names);
  }

  static DIR* fdopendir(int folder) {
    return fails("fdopendir") ? nullptr : real().fdopendir(folder);
  }

  static dirent* readdir(DIR* listing) {
    return fails("readdir") ? nullptr : real().readdir(listing);
  }

  static int closedir(DIR* listing) { return real().closedir(listing); }

  static ssize_t readlink(const char* path, char* buffer, std::size_t size) {
    return fails("readlink") ? -1 : real().readlink(path, buffer, size);
  }

  static ssize_t getrandom(void* buffer, std::size_t length, unsigned int flags) {
    return fails("getrandom") ? -1 : real().getrandom(buffer, length, flags);
  }

  static char* getcwd(char* buffer, std::size_t size) {
    return fails("getcwd") ? nullptr : real().getcwd(buffer, size);
  }

  static int stat(const char* path, struct stat* status) {
    return fails("stat") ? -1 : real().stat(path, status);
  }

  static int chdir(const char* path) { return fails("chdir") ? -1 : real().chdir(path); }

  static posix::SystemCalls hooks() {
    posix::SystemCalls calls{};
    calls.realpath = &FaultInjector::realpath;
    calls.lstat = &FaultInjector::lstat;
    calls.faccessat = &FaultInjector::faccessat;
    calls.fstatat = &FaultInjector::fstatat;
    calls.umask = &FaultInjector::umask;
    calls.openat = &FaultInjector::openat;
    calls.close = &FaultInjector::close;
    calls.fstat = &FaultInjector::fstat;
    calls.fstatvfs = &FaultInjector::fstatvfs;
    calls.flock = &FaultInjector::flock;
    calls.fcntl = &FaultInjector::fcntl;
    calls.fadvise = &FaultInjector::fadvise;
    calls.read = &FaultInjector::read;
    calls.write = &FaultInjector::write;
    calls.pread = &FaultInjector::pread;
    calls.pwrite = &FaultInjector::pwrite;
    calls.syncFileRange = &FaultInjector::syncFileRange;
    calls.fsync = &FaultInjector::fsync;
    calls.fchmod = &FaultInjector::fchmod;
    calls.fchown = &FaultInjector::fchown;
    calls.flistxattr = &FaultInjector::flistxattr;
    calls.fgetxattr = &FaultInjector::fgetxattr;
    calls.fsetxattr = &FaultInjector::fsetxattr;
    calls.fremovexattr = &FaultInjector::fremovexattr;
    calls.linkat = &FaultInjector::linkat;
    calls.renameat = &FaultInjector::renameat;
    calls.unlinkat = &FaultInjector::unlinkat;
    calls.mkdirat = &FaultInjector::mkdirat;
    calls.listFolder = &FaultInjector::listFolder;
    calls.fdopendir = &FaultInjector::fdopendir;
    calls.readdir = &FaultInjector::readdir;
    calls.closedir = &FaultInjector::closedir;
    calls.readlink = &FaultInjector::readlink;
    calls.getrandom = &FaultInjector::getrandom;
    calls.getcwd = &FaultInjector::getcwd;
    calls.stat = &FaultInjector::stat;
    calls.chdir = &FaultInjector::chdir;
    return calls;
  }

  posix::ScopedSystemCalls installed_;
  std::vector<std::string> log_;
  std::map<std::string, int> seen_;
  std::vector<PlannedFailure> planned_;
  std::vector<PlannedAction> actions_;
  std::vector<FileOpen> fileOpens_;
  std::vector<RangeCall> rangeCalls_;
  std::vector<std::string> linkedNames_;
  std::set<int> journalFolders_;
  std::set<int> journals_;
  int failNth_ = 0;
  int nthError_ = 0;
};

}  // namespace byteshift::testing
