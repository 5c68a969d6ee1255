#include "files/posix/rewrite_target.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "files/posix/file_identity_posix.h"
#include "files/posix/system_calls.h"

namespace byteshift::posix {
namespace {

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

struct ResolvedPath {
  std::filesystem::path folder;
  std::string name;
};

std::optional<std::filesystem::path> realPath(const std::filesystem::path& path) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(
      systemCalls().realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) {
    return std::nullopt;
  }
  return std::filesystem::path(resolved.get());
}

std::optional<ResolvedPath> pathOfNewFile(const std::filesystem::path& path) {
  struct stat link {};
  if (systemCalls().lstat(path.c_str(), &link) == 0) {
    errno = ENOENT;
    return std::nullopt;  // a dangling symlink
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
  return ResolvedPath{*folder, name.native()};
}

std::optional<ResolvedPath> resolvePath(const std::filesystem::path& path,
                                        files::MissingFile missing) {
  const std::optional<std::filesystem::path> resolved = realPath(path);
  if (resolved) {
    // The root folder has no name to replace.
    if (!resolved->has_filename()) {
      errno = EINVAL;
      return std::nullopt;
    }
    return ResolvedPath{resolved->parent_path(), resolved->filename().native()};
  }
  if (errno != ENOENT || missing == files::MissingFile::Refuse) {
    return std::nullopt;
  }
  return pathOfNewFile(path);
}

// Each refusal that is no failed call sets errno to say why, as a failed
// call would: what the layer tells the engine the reason by.
bool refused(int error) {
  errno = error;
  return false;
}

// Root passes access(), so the permission bits are looked at as well.
bool permitsWriting(int folder, const char* name, const struct stat& status) {
  if ((status.st_mode & kAnyWrite) == 0) {
    return refused(EACCES);
  }
  return systemCalls().faccessat(folder, name, W_OK, AT_EACCESS) == 0;
}

bool folderAcceptsWrites(int folder) {
  struct stat status {};
  struct statvfs mount {};
  if (systemCalls().fstat(folder, &status) != 0) {
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    return refused(ENOTDIR);
  }
  if (!permitsWriting(folder, ".", status) || systemCalls().fstatvfs(folder, &mount) != 0) {
    return false;
  }
  return (mount.f_flag & ST_RDONLY) == 0 || refused(EROFS);
}

// False when the name is there but must not be replaced, or is missing and
// must not be created.
bool existingFileStatus(int folder, const std::string& name, files::MissingFile missing,
                        std::optional<struct stat>& found) {
  struct stat status {};
  if (systemCalls().fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    found.reset();
    return errno == ENOENT && missing == files::MissingFile::Create;
  }
  found = status;
  if (!S_ISREG(status.st_mode)) {
    return refused(EINVAL);  // a folder, a symlink, a device: nothing to rewrite
  }
  return permitsWriting(folder, name.c_str(), status);
}

}  // namespace

std::unique_ptr<PosixTarget> openRewriteTarget(const std::filesystem::path& path,
                                               files::MissingFile missing) {
  if (path.empty()) {
    return nullptr;
  }
  std::optional<ResolvedPath> resolved = resolvePath(path, missing);
  if (!resolved) {
    return nullptr;
  }
  auto folder = std::make_shared<const FileDescriptor>(systemCalls().openat(
      AT_FDCWD, resolved->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  auto target = std::make_unique<PosixTarget>();
  target->folder = folder;
  target->name = std::move(resolved->name);
  target->path = (resolved->folder / target->name).string();
  if (!folder->valid() || !folderAcceptsWrites(folder->get()) ||
      !existingFileStatus(folder->get(), target->name, missing, target->status)) {
    return nullptr;
  }
  if (target->status) {
    target->existing = identityFromStatus(*target->status);
  }
  return target;
}

}  // namespace byteshift::posix
