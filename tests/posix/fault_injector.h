#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/posix/system_calls.h"

namespace byteshift::testing {

// Puts hooks in place of the file services' system calls for its lifetime.
// Every call is recorded by name ("openat file", "fsync folder", ...), and a
// chosen call fails with a chosen errno, so that each step can be broken.
class FaultInjector {
 public:
  struct FileOpen {
    std::string name;
    int flags;
    mode_t mode;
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
  // Runs once, before the first read reaches the file.
  std::function<void()> beforeFirstRead;

  const std::vector<std::string>& log() const { return log_; }
  const std::vector<FileOpen>& fileOpens() const { return fileOpens_; }

  std::size_t count(const std::string& name) const {
    return static_cast<std::size_t>(std::count(log_.begin(), log_.end(), name));
  }

 private:
  struct PlannedFailure {
    std::string name;
    int occurrence;
    int error;
  };

  static FaultInjector*& active() {
    static FaultInjector* injector = nullptr;
    return injector;
  }

  static const posix::SystemCalls& real() { return posix::realSystemCalls(); }

  static std::string kindOf(int descriptor) {
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode) ? "folder" : "file";
  }

  // Records the call; true, with errno set, when it is to fail.
  bool shouldFail(const std::string& name) {
    log_.push_back(name);
    const int occurrence = ++seen_[name];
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

  static int openat(int folder, const char* name, int flags, mode_t mode) {
    const bool isFolder = (flags & O_DIRECTORY) != 0;
    if (!isFolder) {
      active()->fileOpens_.push_back({name, flags, mode});
    }
    if (fails(isFolder ? "openat folder" : "openat file")) {
      return -1;
    }
    return real().openat(folder, name, flags, mode);
  }

  static int close(int descriptor) {
    const bool failing = fails("close " + kindOf(descriptor));
    const int saved = errno;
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
    return result;
  }

  static ssize_t read(int descriptor, void* buffer, std::size_t count) {
    if (fails("read")) {
      return -1;
    }
    if (active()->beforeFirstRead) {
      std::function<void()> action = std::move(active()->beforeFirstRead);
      active()->beforeFirstRead = nullptr;
      action();
    }
    return real().read(descriptor, buffer, count);
  }

  static ssize_t write(int descriptor, const void* buffer, std::size_t count) {
    if (fails("write")) {
      return -1;
    }
    if (active()->shortWrites && count > 1) {
      count /= 2;
    }
    return real().write(descriptor, buffer, count);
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

  static int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    return fails("renameat") ? -1 : real().renameat(fromFolder, from, toFolder, to);
  }

  static int unlinkat(int folder, const char* name, int flags) {
    return fails("unlinkat") ? -1 : real().unlinkat(folder, name, flags);
  }

  static posix::SystemCalls hooks() {
    posix::SystemCalls calls{};
    calls.openat = &FaultInjector::openat;
    calls.close = &FaultInjector::close;
    calls.fstat = &FaultInjector::fstat;
    calls.fstatvfs = &FaultInjector::fstatvfs;
    calls.read = &FaultInjector::read;
    calls.write = &FaultInjector::write;
    calls.fsync = &FaultInjector::fsync;
    calls.fchmod = &FaultInjector::fchmod;
    calls.fchown = &FaultInjector::fchown;
    calls.renameat = &FaultInjector::renameat;
    calls.unlinkat = &FaultInjector::unlinkat;
    return calls;
  }

  posix::ScopedSystemCalls installed_;
  std::vector<std::string> log_;
  std::map<std::string, int> seen_;
  std::vector<PlannedFailure> planned_;
  std::vector<FileOpen> fileOpens_;
  int failNth_ = 0;
  int nthError_ = 0;
};

}  // namespace byteshift::testing
