#include "files/posix/stale_temp.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "files/posix/file_descriptor.h"
#include "files/posix/system_calls.h"

namespace byteshift::posix {
namespace {

bool sameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

bool nameHolds(int folder, const std::string& name, const struct stat& opened) {
  struct stat named {};
  return systemCalls().fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         sameFile(opened, named);
}

// The regular file of that name, opened with its lock taken, if no living
// process holds the lock and the name still holds the file once it is
// taken. A writer between its create and its flock may lose its name here;
// its rename then fails, and its target is untouched.
FileDescriptor lockIfStale(int folder, const std::string& name, struct stat& opened) {
  FileDescriptor file(systemCalls().openat(
      folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
  if (!file.valid() || systemCalls().fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
      systemCalls().flock(file.get(), LOCK_EX | LOCK_NB) != 0 || !nameHolds(folder, name, opened)) {
    return FileDescriptor();
  }
  return file;
}

}  // namespace

// The lock is held until the name is gone.
void removeIfStale(int folder, const std::string& name) {
  struct stat opened {};
  const FileDescriptor file = lockIfStale(folder, name, opened);
  if (file.valid()) {
    static_cast<void>(systemCalls().unlinkat(folder, name.c_str(), 0));
  }
}

}  // namespace byteshift::posix
