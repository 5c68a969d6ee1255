#include "files/posix/system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace byteshift::posix {
namespace {

// openat is variadic, so it needs a wrapper of fixed arity.
int openAt(int folder, const char* name, int flags, mode_t mode) {
  return ::openat(folder, name, flags, mode);
}

// fcntl is variadic too.
int fcntlWithNumber(int descriptor, int command, int argument) {
  return ::fcntl(descriptor, command, argument);
}

int syncFileRange(int descriptor, off_t offset, off_t length, unsigned int flags) {
  return ::sync_file_range(descriptor, offset, length, flags);
}

// The folder's descriptor stays ours: the listing reads through a copy.
int listFolder(int folder, std::vector<std::string>* names) {
  const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) {
    return -1;
  }
  DIR* const listing = ::fdopendir(copy);
  if (listing == nullptr) {
    const int saved = errno;
    ::close(copy);
    errno = saved;
    return -1;
  }
  names->clear();
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names->emplace_back(entry->d_name);
    }
  }
  const int error = errno;
  ::closedir(listing);
  errno = error;
  return error == 0 ? 0 : -1;
}

SystemCalls makeRealSystemCalls() {
  SystemCalls calls{};
  calls.realpath = &::realpath;
  calls.lstat = &::lstat;
  calls.faccessat = &::faccessat;
  calls.fstatat = &::fstatat;
  calls.umask = &::umask;
  calls.openat = &openAt;
  calls.close = &::close;
  calls.fstat = &::fstat;
  calls.fstatvfs = &::fstatvfs;
  calls.flock = &::flock;
  calls.fcntl = &fcntlWithNumber;
  calls.fadvise = &::posix_fadvise;
  calls.read = &::read;
  calls.write = &::write;
  calls.pread = &::pread;
  calls.pwrite = &::pwrite;
  calls.syncFileRange = &syncFileRange;
  calls.fsync = &::fsync;
  calls.fchmod = &::fchmod;
  calls.fchown = &::fchown;
  calls.flistxattr = &::flistxattr;
  calls.fgetxattr = &::fgetxattr;
  calls.fsetxattr = &::fsetxattr;
  calls.fremovexattr = &::fremovexattr;
  calls.linkat = &::linkat;
  calls.renameat = &::renameat;
  calls.unlinkat = &::unlinkat;
  calls.mkdirat = &::mkdirat;
  calls.listFolder = &listFolder;
  calls.fdopendir = &::fdopendir;
  calls.readdir = &::readdir;
  calls.closedir = &::closedir;
  calls.readlink = &::readlink;
  calls.getrandom = &::getrandom;
  calls.getcwd = &::getcwd;
  calls.stat = &::stat;
  calls.chdir = &::chdir;
  return calls;
}

}  // namespace

const SystemCalls& realSystemCalls() {
  static const SystemCalls calls = makeRealSystemCalls();
  return calls;
}

SystemCalls& systemCalls() {
  static SystemCalls calls = realSystemCalls();
  return calls;
}

}  // namespace byteshift::posix
