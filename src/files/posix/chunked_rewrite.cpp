#include "files/posix/chunked_rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <optional>

#include "files/chunk_buffer.h"
#include "files/posix/atomic_rewrite.h"
#include "files/posix/rewrite_target.h"
#include "files/posix/system_calls.h"
#include "files/posix/temp_file.h"

namespace byteshift::posix {
namespace {

// What tells that a path still names the file that was read, unchanged.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  off_t size;
  struct timespec modified;

  explicit FileIdentity(const struct stat& status)
      : device(status.st_dev),
        inode(status.st_ino),
        size(status.st_size),
        modified(status.st_mtim) {}

  bool matches(const struct stat& status) const {
    return status.st_dev == device && status.st_ino == inode && status.st_size == size &&
           status.st_mtim.tv_sec == modified.tv_sec && status.st_mtim.tv_nsec == modified.tv_nsec;
  }
};

// The source, opened by its name in the checked folder and still the file
// that was checked there.
FileDescriptor openSource(const RewriteTarget& target, struct stat& status) {
  FileDescriptor source(
      systemCalls().openat(target.folder.get(), target.name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
  if (!source.valid() || systemCalls().fstat(source.get(), &status) != 0 ||
      !S_ISREG(status.st_mode) || status.st_size < 0 || !target.existing ||
      status.st_dev != target.existing->st_dev || status.st_ino != target.existing->st_ino) {
    return FileDescriptor();
  }
  return source;
}

bool folderHasRoomFor(int folder, std::uint64_t size) {
  struct statvfs space {};
  if (systemCalls().fstatvfs(folder, &space) != 0 || space.f_frsize == 0) {
    return false;
  }
  const std::uint64_t blocksNeeded = (size + space.f_frsize - 1) / space.f_frsize;
  return static_cast<std::uint64_t>(space.f_bavail) >= blocksNeeded;
}

// Fills the buffer unless the file ends first; the count read, or nothing on
// an error.
std::optional<std::size_t> readChunk(int source, std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t got = systemCalls().read(source, buffer.data() + done, buffer.size() - done);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return std::nullopt;
    }
    if (got == 0) {
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return done;
}

class ChunkedRewrite {
 public:
  ChunkedRewrite(const RewriteTarget& target, int source, const struct stat& status,
                 const ChunkedRewriteOptions& options)
      : target_(target), source_(source), read_(status), options_(options) {}

  RewriteStatus run(const ChunkTransform& transform, const RewriteProgress& progress) {
    const auto total = static_cast<std::uint64_t>(read_.size);
    if (!folderHasRoomFor(target_.folder.get(), total)) {
      return RewriteStatus::Failed;
    }
    ChunkBuffer buffer(options_.chunkSize);
    std::optional<TempFile> temp = TempFile::createBeside(target_.folder.get(), target_.name);
    if (!buffer.valid() || !temp) {
      return RewriteStatus::Failed;
    }
    static_cast<void>(systemCalls().fadvise(source_, 0, 0, POSIX_FADV_SEQUENTIAL));
    const RewriteStatus streamed = stream(*temp, buffer, transform, progress);
    if (streamed != RewriteStatus::Done) {
      return streamed;
    }
    return installTemp(*temp, target_, [this] { return stillTheFileThatWasRead(); })
               ? RewriteStatus::Done
               : RewriteStatus::Failed;
  }

 private:
  // Reads the source to its end, chunk by chunk, through transform into temp.
  RewriteStatus stream(TempFile& temp, const ChunkBuffer& buffer, const ChunkTransform& transform,
                       const RewriteProgress& progress) const {
    const auto total = static_cast<std::uint64_t>(read_.size);
    std::uint64_t done = 0;
    for (;;) {
      const std::optional<std::size_t> got = readChunk(source_, buffer.span());
      if (!got || done + *got > total) {
        return RewriteStatus::Failed;
      }
      if (*got == 0) {
        // The end of the file, as a read of nothing tells.
        return done == total ? RewriteStatus::Done : RewriteStatus::Failed;
      }
      const std::span<std::uint8_t> chunk = buffer.span().first(*got);
      transform(chunk);
      if (!temp.writeAll(chunk)) {
        return RewriteStatus::Failed;
      }
      startWriteback(temp.descriptor(), done, *got);
      done += *got;
      if (progress && !progress(done, total)) {
        return RewriteStatus::Cancelled;
      }
    }
  }

 private:
  void startWriteback(int temp, std::uint64_t offset, std::size_t length) const {
    if (options_.startWritebackEarly) {
      static_cast<void>(systemCalls().syncFileRange(
          temp, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE));
    }
  }

  // Another program may have saved the file since it was read, by a rename
  // over it or in place; or deleted it. Its work is then left as it is.
  bool stillTheFileThatWasRead() const {
    struct stat named {};
    struct stat opened {};
    return systemCalls().fstatat(target_.folder.get(), target_.name.c_str(), &named,
                                 AT_SYMLINK_NOFOLLOW) == 0 &&
           read_.matches(named) && systemCalls().fstat(source_, &opened) == 0 &&
           read_.matches(opened);
  }

  const RewriteTarget& target_;
  int source_;
  FileIdentity read_;
  const ChunkedRewriteOptions& options_;
};

}  // namespace

RewriteStatus rewriteInChunks(const std::filesystem::path& path, const ChunkTransform& transform,
                              const RewriteProgress& progress,
                              const ChunkedRewriteOptions& options) {
  const std::optional<RewriteTarget> target = openRewriteTarget(path, MissingFile::Refuse);
  if (!target) {
    return RewriteStatus::Failed;
  }
  removeStaleTemps(target->folder.get(), target->name);
  struct stat status {};
  const FileDescriptor source = openSource(*target, status);
  if (!source.valid()) {
    return RewriteStatus::Failed;
  }
  return ChunkedRewrite(*target, source.get(), status, options).run(transform, progress);
}

}  // namespace byteshift::posix
