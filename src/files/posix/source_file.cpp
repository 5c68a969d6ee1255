#include "files/posix/source_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "files/posix/file_identity_posix.h"
#include "files/posix/page_cache.h"
#include "files/posix/retry_interrupted.h"
#include "files/posix/system_calls.h"

namespace byteshift::posix {
namespace {

// O_NONBLOCK keeps a FIFO from waiting for a writer; it is turned away once
// open.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The open file as a source, if it is a regular file.
std::unique_ptr<SourceFile> regularSource(FileDescriptor file) {
  struct stat status {};
  if (!file.valid() || systemCalls().fstat(file.get(), &status) != 0) {
    return nullptr;
  }
  if (!S_ISREG(status.st_mode) || status.st_size < 0) {
    errno = EINVAL;  // what the layer tells the reason by
    return nullptr;
  }
  auto source = std::make_unique<SourceFile>();
  source->file = std::move(file);
  source->identity = identityFromStatus(status);
  return source;
}

// A file rewritten in place is written under an exclusive lock. Shared,
// this one keeps another of our commands from reading a file that is half
// rewritten, and from writing one while it is read.
bool keepsInPlaceWritersOut(const SourceFile& source) {
  return retryInterrupted(
             [&] { return systemCalls().flock(source.file.get(), LOCK_SH | LOCK_NB); }) == 0;
}

}  // namespace

files::FileLayer::OpenedToRead openFileToRead(const std::filesystem::path& path) {
  FileDescriptor file(retryInterrupted(
      [&] { return systemCalls().openat(AT_FDCWD, path.c_str(), kReadFlags, 0); }));
  if (!file.valid()) {
    return {errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed, nullptr};
  }
  std::unique_ptr<SourceFile> source = regularSource(std::move(file));
  if (!source) {
    return {ReadStatus::Failed, nullptr};
  }
  return {ReadStatus::Complete, std::move(source)};
}

std::unique_ptr<SourceFile> openTargetSource(const PosixTarget& target) {
  FileDescriptor file(retryInterrupted([&] {
    return systemCalls().openat(target.folder->get(), target.name.c_str(), kReadFlags | O_NOFOLLOW,
                                0);
  }));
  std::unique_ptr<SourceFile> source = regularSource(std::move(file));
  if (!source || !keepsInPlaceWritersOut(*source)) {
    return nullptr;
  }
  // Only a hint: the rewrite reads the same either way.
  static_cast<void>(systemCalls().fadvise(source->file.get(), 0, 0, POSIX_FADV_SEQUENTIAL));
  return source;
}

std::optional<std::size_t> SourceFile::read(std::span<std::uint8_t> buffer) {
  const ssize_t got = retryInterrupted(
      [&] { return systemCalls().read(file.get(), buffer.data(), buffer.size()); });
  if (got < 0) {
    return std::nullopt;
  }
  position_ += static_cast<std::uint64_t>(got);
  if (dropBehind && got > 0) {
    dropPagesBefore(file.get(), position_);
  }
  return static_cast<std::size_t>(got);
}

}  // namespace byteshift::posix
