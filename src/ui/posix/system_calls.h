#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstddef>

namespace byteshift::posix {

// The system calls the file services make on an open file or folder, gathered
// in one table so that a test can make any of them fail.
struct SystemCalls {
  int (*openat)(int folder, const char* name, int flags, mode_t mode);
  int (*close)(int descriptor);
  int (*fstat)(int descriptor, struct stat* status);
  int (*fstatvfs)(int descriptor, struct statvfs* status);
  ssize_t (*read)(int descriptor, void* buffer, std::size_t count);
  ssize_t (*write)(int descriptor, const void* buffer, std::size_t count);
  int (*fsync)(int descriptor);
  int (*fchmod)(int descriptor, mode_t mode);
  int (*fchown)(int descriptor, uid_t owner, gid_t group);
  int (*renameat)(int fromFolder, const char* from, int toFolder, const char* to);
  int (*unlinkat)(int folder, const char* name, int flags);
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
