#include "files/posix/file_identity_posix.h"

#include <fcntl.h>

#include "files/posix/system_calls.h"

namespace byteshift::posix {

std::optional<files::FileIdentity> identityOfOpenFile(int descriptor) {
  struct stat status {};
  if (systemCalls().fstat(descriptor, &status) != 0) {
    return std::nullopt;
  }
  return identityFromStatus(status);
}

std::optional<files::FileIdentity> identityOfName(int folder, const std::string& name) {
  struct stat status {};
  if (systemCalls().fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  return identityFromStatus(status);
}

}  // namespace byteshift::posix
