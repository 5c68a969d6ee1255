#include "files/posix/atomic_rewrite.h"

#include <algorithm>
#include <optional>

#include "files/posix/system_calls.h"

namespace byteshift::posix {
namespace {

constexpr std::size_t kWritePiece = std::size_t{1} << 20;
constexpr mode_t kPermissionBits = 07777;

// Owner first: changing it may clear set-user-ID and set-group-ID bits,
// which the mode then puts back.
bool carryOverAttributes(int descriptor, const std::optional<struct stat>& original) {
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

bool writeInPieces(TempFile& temp, std::span<const std::uint8_t> bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t size = std::min(bytes.size() - done, kWritePiece);
    if (!temp.writeAll(bytes.subspan(done, size))) {
      return false;
    }
    done += size;
  }
  return true;
}

}  // namespace

bool installTemp(TempFile& temp, const RewriteTarget& target,
                 const std::function<bool()>& mayReplace) {
  if (!carryOverAttributes(temp.descriptor(), target.existing) ||
      systemCalls().fsync(temp.descriptor()) != 0 || !temp.replaceTarget(mayReplace)) {
    return false;
  }
  // The new contents are in place now, whatever the folder's sync reports.
  static_cast<void>(systemCalls().fsync(target.folder.get()));
  return true;
}

bool rewriteAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const std::optional<RewriteTarget> target = openRewriteTarget(path, MissingFile::Create);
  if (!target) {
    return false;
  }
  removeStaleTemps(target->folder.get(), target->name);
  std::optional<TempFile> temp = TempFile::createBeside(target->folder.get(), target->name);
  return temp && writeInPieces(*temp, bytes) && installTemp(*temp, *target, {});
}

}  // namespace byteshift::posix
