#include "files/posix/in_place_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>

#include "files/posix/file_identity_posix.h"
#include "files/posix/page_cache.h"
#include "files/posix/retry_interrupted.h"
#include "files/posix/system_calls.h"

namespace byteshift::posix {
namespace {

constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Another of our commands holds the file's lock while it copies or rewrites
// it, and a lease on it. An open for writing would break that lease even
// where the lock then turns this command away, and both would give up; a
// look through a descriptor that only reads breaks no read lease.
bool lockIsFree(int folder, const std::string& name) {
  FileDescriptor look(retryInterrupted(
      [&] { return systemCalls().openat(folder, name.c_str(), O_RDONLY | kOpenFlags, 0); }));
  return look.valid() &&
         retryInterrupted([&] { return systemCalls().flock(look.get(), LOCK_EX | LOCK_NB); }) == 0;
}

}  // namespace

std::unique_ptr<PosixInPlace> openInPlace(int folder, const std::string& name) {
  if (!lockIsFree(folder, name)) {
    return nullptr;
  }
  FileDescriptor file(retryInterrupted(
      [&] { return systemCalls().openat(folder, name.c_str(), O_RDWR | kOpenFlags, 0); }));
  struct stat status {};
  if (!file.valid() || systemCalls().fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      retryInterrupted([&] { return systemCalls().flock(file.get(), LOCK_EX | LOCK_NB); }) != 0) {
    return nullptr;
  }
  auto opened = std::make_unique<PosixInPlace>();
  opened->file = std::move(file);
  opened->identity = identityFromStatus(status);
  return opened;
}

bool PosixInPlace::takeIdentityAgain() {
  struct stat status {};
  if (systemCalls().fstat(file.get(), &status) != 0) {
    return false;
  }
  identity = identityFromStatus(status);
  return true;
}

std::optional<std::size_t> PosixInPlace::readAt(std::uint64_t offset,
                                                std::span<std::uint8_t> buffer) {
  const ssize_t got = retryInterrupted([&] {
    return systemCalls().pread(file.get(), buffer.data(), buffer.size(),
                               static_cast<off_t>(offset));
  });
  if (got < 0) {
    return std::nullopt;
  }
  touched(offset, static_cast<std::size_t>(got));
  lastRead_ = static_cast<std::size_t>(got);
  return static_cast<std::size_t>(got);
}

std::optional<std::size_t> PosixInPlace::writeAt(std::uint64_t offset,
                                                 std::span<const std::uint8_t> bytes) {
  const ssize_t written = retryInterrupted([&] {
    return systemCalls().pwrite(file.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
  });
  if (written < 0) {
    return std::nullopt;
  }
  touched(offset, static_cast<std::size_t>(written));
  // Only a head start: the disk writes the chunk while the next one is read
  // and shifted, and the sync before the next step waits for the rest.
  startWritingBack(file.get(), offset, static_cast<std::uint64_t>(written));
  return static_cast<std::size_t>(written);
}

void PosixInPlace::touched(std::uint64_t offset, std::size_t length) {
  touchedFrom_ = std::min(touchedFrom_, offset);
  touchedTo_ = std::max(touchedTo_, offset + length);
}

bool PosixInPlace::sync() {
  if (lastRead_ > 0) {
    // Only a hint: the next step's bytes come off the disk while this one's
    // go onto it.
    static_cast<void>(systemCalls().fadvise(file.get(), static_cast<off_t>(touchedTo_),
                                            static_cast<off_t>(lastRead_), POSIX_FADV_WILLNEED));
  }
  if (retryInterrupted([&] { return systemCalls().fsync(file.get()); }) != 0) {
    return false;
  }
  if (touchedFrom_ < touchedTo_) {
    // Only a hint: the file is on the disk either way.
    static_cast<void>(systemCalls().fadvise(file.get(), static_cast<off_t>(touchedFrom_),
                                            static_cast<off_t>(touchedTo_ - touchedFrom_),
                                            POSIX_FADV_DONTNEED));
  }
  touchedFrom_ = UINT64_MAX;
  touchedTo_ = 0;
  lastRead_ = 0;
  return true;
}

}  // namespace byteshift::posix
