#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace byteshift::posix {

// Every system call the file layer makes, gathered in one table so that a
// test can make any of them fail or see what it was asked.
struct SystemCalls {
  char* (*realpath)(const char* path, char* resolved);
  int (*lstat)(const char* path, struct stat* status);
  int (*faccessat)(int folder, const char* name, int mode, int flags);
  int (*fstatat)(int folder, const char* name, struct stat* status, int flags);
  mode_t (*umask)(mode_t mask);
  int (*openat)(int folder, const char* name, int flags, mode_t mode);
  int (*close)(int descriptor);
  int (*fstat)(int descriptor, struct stat* status);
  int (*fstatvfs)(int descriptor, struct statvfs* status);
  int (*flock)(int descriptor, int operation);
  // The fcntl commands that take a whole number or nothing (leases, their
  // signal, a duplicate descriptor); the argument is ignored where none is
  // taken.
  int (*fcntl)(int descriptor, int command, int argument);
  int (*fadvise)(int descriptor, off_t offset, off_t length, int advice);
  ssize_t (*read)(int descriptor, void* buffer, std::size_t count);
  ssize_t (*write)(int descriptor, const void* buffer, std::size_t count);
  ssize_t (*pread)(int descriptor, void* buffer, std::size_t count, off_t offset);
  ssize_t (*pwrite)(int descriptor, const void* buffer, std::size_t count, off_t offset);
  int (*syncFileRange)(int descriptor, off_t offset, off_t length, unsigned int flags);
  int (*fsync)(int descriptor);
  int (*fchmod)(int descriptor, mode_t mode);
  int (*fchown)(int descriptor, uid_t owner, gid_t group);
  ssize_t (*flistxattr)(int descriptor, char* names, std::size_t size);
  ssize_t (*fgetxattr)(int descriptor, const char* name, void* value, std::size_t size);
  int (*fsetxattr)(int descriptor, const char* name, const void* value, std::size_t size,
                   int flags);
  int (*fremovexattr)(int descriptor, const char* name);
  int (*linkat)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
  int (*renameat)(int fromFolder, const char* from, int toFolder, const char* to);
  int (*unlinkat)(int folder, const char* name, int flags);
  int (*mkdirat)(int folder, const char* name, mode_t mode);
  // The names in an open folder, "." and ".." left out; -1 with errno set on
  // failure.
  int (*listFolder)(int folder, std::vector<std::string>* names);
  // A folder read entry by entry, which tells each entry's kind where the
  // file system knows it.
  DIR* (*fdopendir)(int folder);
  dirent* (*readdir)(DIR* listing);
  int (*closedir)(DIR* listing);
  ssize_t (*readlink)(const char* path, char* buffer, std::size_t size);
  ssize_t (*getrandom)(void* buffer, std::size_t length, unsigned int flags);
  char* (*getcwd)(char* buffer, std::size_t size);
  int (*stat)(const char* path, struct stat* status);
  int (*chdir)(const char* path);
};

// The operating system's own calls.
const SystemCalls& realSystemCalls();

// The calls in use; the real ones unless a test has put others in place.
SystemCalls& systemCalls();

// Test hook: puts a table in place for the lifetime of the object.
class ScopedSystemCalls {
 public:
  explicit ScopedSystemCalls(const SystemCalls& replacement) : saved_(systemCalls()) {
    systemCalls() = replacement;
  }
  ~ScopedSystemCalls() { systemCalls() = saved_; }
  ScopedSystemCalls(const ScopedSystemCalls&) = delete;
  ScopedSystemCalls& operator=(const ScopedSystemCalls&) = delete;

 private:
  SystemCalls saved_;
};

}  // namespace byteshift::posix
