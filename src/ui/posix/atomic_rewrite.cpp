#include "ui/posix/atomic_rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "ui/posix/file_descriptor.h"
#include "ui/posix/system_calls.h"
#include "ui/posix/temp_file.h"

namespace byteshift::posix {
namespace {

constexpr std::size_t kWriteChunk = std::size_t{1} << 20;
constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kPermissionBits = 07777;

// Where the rewrite happens: the real folder and the name in it, after every
// symlink has been followed.
struct RewriteTarget {
  std::filesystem::path folder;
  std::string name;
};

std::optional<std::filesystem::path> realPath(const std::filesystem::path& path) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                             &std::free);
  if (!resolved) {
    return std::nullopt;
  }
  return std::filesystem::path(resolved.get());
}

std::optional<RewriteTarget> targetOfNewFile(const std::filesystem::path& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0) {
    // A dangling symlink: where it points is not ours to create.
    return std::nullopt;
  }
  const std::filesystem::path name = path.filename();
  if (name.empty() || name == "." || name == "..") {
    return std::nullopt;
  }
  const std::optional<std::filesystem::path> folder =
      realPath(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."));
  if (!folder) {
    return std::nullopt;
  }
  return RewriteTarget{*folder, name.native()};
}

std::optional<RewriteTarget> resolveTarget(const std::filesystem::path& path) {
  const std::optional<std::filesystem::path> resolved = realPath(path);
  if (resolved) {
    // The root folder has no name to replace.
    if (!resolved->has_filename()) {
      return std::nullopt;
    }
    return RewriteTarget{resolved->parent_path(), resolved->filename().native()};
  }
  return errno == ENOENT ? targetOfNewFile(path) : std::nullopt;
}

// Root passes access(), so the permission bits are looked at as well.
bool permitsWriting(int folder, const char* name, const struct stat& status) {
  return (status.st_mode & kAnyWrite) != 0 && ::faccessat(folder, name, W_OK, AT_EACCESS) == 0;
}

bool folderAcceptsWrites(int folder) {
  struct stat status {};
  struct statvfs mount {};
  return systemCalls().fstat(folder, &status) == 0 && S_ISDIR(status.st_mode) &&
         permitsWriting(folder, ".", status) && systemCalls().fstatvfs(folder, &mount) == 0 &&
         (mount.f_flag & ST_RDONLY) == 0;
}

// The status of the file to replace, nothing for a new file; false when the
// name is there but must not be replaced.
bool existingFileStatus(int folder, const std::string& name, std::optional<struct stat>& found) {
  struct stat status {};
  if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    found.reset();
    return errno == ENOENT;
  }
  found = status;
  return S_ISREG(status.st_mode) && permitsWriting(folder, name.c_str(), status);
}

mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

bool writeAll(int descriptor, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t wanted = std::min(bytes.size() - done, kWriteChunk);
    const ssize_t written = systemCalls().write(descriptor, bytes.data() + done, wanted);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// Owner first: changing it may clear set-user-ID and set-group-ID bits,
// which the mode then puts back.
bool carryOverAttributes(int descriptor, const std::optional<struct stat>& original) {
  if (!original) {
    return systemCalls().fchmod(descriptor, newFileMode()) == 0;
  }
  struct stat temp {};
  if (::fstat(descriptor, &temp) == 0 &&
      (temp.st_uid != original->st_uid || temp.st_gid != original->st_gid)) {
    // Only root may give a file away; anyone else keeps the file as theirs.
    static_cast<void>(systemCalls().fchown(descriptor, original->st_uid, original->st_gid));
  }
  return systemCalls().fchmod(descriptor, original->st_mode & kPermissionBits) == 0;
}

bool replaceInFolder(int folder, const std::string& name,
                     const std::optional<struct stat>& original,
                     std::span<const std::uint8_t> bytes) {
  std::optional<TempFile> temp = TempFile::createBeside(folder, name);
  if (!temp || !writeAll(temp->descriptor(), bytes) ||
      !carryOverAttributes(temp->descriptor(), original) ||
      systemCalls().fsync(temp->descriptor()) != 0 || !temp->close() ||
      systemCalls().renameat(folder, temp->name().c_str(), folder, name.c_str()) != 0) {
    return false;
  }
  temp->keep();
  // The new contents are in place now, whatever the folder's sync reports.
  static_cast<void>(systemCalls().fsync(folder));
  return true;
}

}  // namespace

bool rewriteAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const std::optional<RewriteTarget> target = resolveTarget(path);
  if (!target) {
    return false;
  }
  const FileDescriptor folder(systemCalls().openat(AT_FDCWD, target->folder.c_str(),
                                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  std::optional<struct stat> original;
  if (!folder.valid() || !folderAcceptsWrites(folder.get()) ||
      !existingFileStatus(folder.get(), target->name, original)) {
    return false;
  }
  return replaceInFolder(folder.get(), target->name, original, bytes);
}

}  // namespace byteshift::posix
