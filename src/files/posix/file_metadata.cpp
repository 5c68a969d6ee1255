#include "files/posix/file_metadata.h"

#include <fcntl.h>

#include "files/posix/extended_attributes.h"
#include "files/posix/file_descriptor.h"
#include "files/posix/system_calls.h"

namespace byteshift::posix {
namespace {

constexpr mode_t kPermissionBits = 07777;

// Only root may give a file away; anyone else keeps the file as theirs.
bool carryOverOwner(int temp, const struct stat& original) {
  struct stat status {};
  if (systemCalls().fstat(temp, &status) != 0) {
    return false;
  }
  if (status.st_uid != original.st_uid || status.st_gid != original.st_gid) {
    static_cast<void>(systemCalls().fchown(temp, original.st_uid, original.st_gid));
  }
  return true;
}

// Read through a descriptor of its own, so that no symlink put in its place
// since is followed and a file swapped in is noticed. Its close is checked
// as the source's is.
bool carryOverAttributes(int temp, const PosixTarget& target) {
  FileDescriptor original(systemCalls().openat(target.folder->get(), target.name.c_str(),
                                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  struct stat status {};
  const bool copied = original.valid() && systemCalls().fstat(original.get(), &status) == 0 &&
                      status.st_dev == target.status->st_dev &&
                      status.st_ino == target.status->st_ino &&
                      copyExtendedAttributes(original.get(), temp);
  return original.close() && copied;
}

}  // namespace

// Owner first: changing it clears the set-ID bits and any file capability.
// Then the attributes: setting an access ACL rewrites the permission bits
// and may clear set-group-ID. The mode last puts the bits back as they were;
// its group bits are the ACL's mask already, so the ACL stays as copied.
bool carryOverMetadata(int temp, const PosixTarget& target) {
  if (!target.status) {
    return systemCalls().fchmod(temp, newFileMode()) == 0;
  }
  return carryOverOwner(temp, *target.status) && carryOverAttributes(temp, target) &&
         systemCalls().fchmod(temp, target.status->st_mode & kPermissionBits) == 0;
}

mode_t newFileMode() {
  const mode_t mask = systemCalls().umask(0);
  systemCalls().umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace byteshift::posix
