#include "files/posix/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "files/posix/file_descriptor.h"
#include "files/posix/retry_interrupted.h"
#include "files/posix/system_calls.h"

namespace byteshift::posix {
namespace {

// An open folder's listing, closed through the call table when it goes;
// it owns the descriptor it was made from.
class FolderListing {
 public:
  explicit FolderListing(FileDescriptor folder) : listing_(systemCalls().fdopendir(folder.get())) {
    if (listing_ != nullptr) {
      descriptor_ = folder.release();
    }
  }
  ~FolderListing() {
    if (listing_ != nullptr) {
      static_cast<void>(systemCalls().closedir(listing_));
    }
  }
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  bool valid() const { return listing_ != nullptr; }
  int descriptor() const { return descriptor_; }
  // The next entry; nullptr at the end or on failure, told apart by errno.
  const dirent* next() {
    errno = 0;
    return systemCalls().readdir(listing_);
  }

 private:
  DIR* listing_;
  int descriptor_ = -1;
};

EntryKind kindOfStatus(const struct stat& status) {
  if (S_ISREG(status.st_mode)) {
    return EntryKind::RegularFile;
  }
  return S_ISDIR(status.st_mode) ? EntryKind::Folder : EntryKind::Other;
}

EntryKind kindOfEntry(int folder, const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG:
      return EntryKind::RegularFile;
    case DT_DIR:
      return EntryKind::Folder;
    case DT_UNKNOWN:
      break;
    default:
      return EntryKind::Other;
  }
  // Some file systems (XFS without ftype, some FUSE ones) tell nothing here.
  struct stat status {};
  if (systemCalls().fstatat(folder, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return EntryKind::Other;  // gone meanwhile, or out of reach: never taken
  }
  return kindOfStatus(status);
}

bool isDotOrDotDot(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace

std::optional<std::vector<FolderEntry>> listFolder(const std::filesystem::path& folder) {
  FileDescriptor opened(retryInterrupted([&] {
    return systemCalls().openat(AT_FDCWD, folder.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
  }));
  if (!opened.valid()) {
    return std::nullopt;
  }
  FolderListing listing(std::move(opened));
  if (!listing.valid()) {
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  while (const dirent* entry = listing.next()) {
    if (!isDotOrDotDot(entry->d_name)) {
      entries.push_back({folder / entry->d_name, kindOfEntry(listing.descriptor(), *entry)});
    }
  }
  if (errno != 0) {
    return std::nullopt;
  }
  return entries;
}

EntryKind entryKind(const std::filesystem::path& path) {
  struct stat status {};
  if (systemCalls().lstat(path.c_str(), &status) != 0) {
    return EntryKind::Other;
  }
  return kindOfStatus(status);
}

}  // namespace byteshift::posix
