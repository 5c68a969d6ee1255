#include "files/posix/file_metadata.h"

#include "files/posix/system_calls.h"

namespace byteshift::posix {
namespace {

constexpr mode_t kPermissionBits = 07777;

}  // namespace

// Owner first: changing it may clear the set-user-ID and set-group-ID bits,
// which the mode then puts back.
bool carryOverMetadata(int descriptor, const std::optional<struct stat>& original) {
  if (!original) {
    return systemCalls().fchmod(descriptor, newFileMode()) == 0;
  }
  struct stat temp {};
  if (systemCalls().fstat(descriptor, &temp) != 0) {
    return false;
  }
  if (temp.st_uid != original->st_uid || temp.st_gid != original->st_gid) {
    // Only root may give a file away; anyone else keeps the file as theirs.
    static_cast<void>(systemCalls().fchown(descriptor, original->st_uid, original->st_gid));
  }
  return systemCalls().fchmod(descriptor, original->st_mode & kPermissionBits) == 0;
}

mode_t newFileMode() {
  const mode_t mask = systemCalls().umask(0);
  systemCalls().umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace byteshift::posix
