#include "files/posix/in_place_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>

#include "files/posix/file_identity_posix.h"
#include "files/posix/retry_interrupted.h"
#include "files/posix/system_calls.h"

namespace byteshift::posix {

std::unique_ptr<PosixInPlace> openInPlace(int folder, const std::string& name) {
  FileDescriptor file(retryInterrupted([&] {
    return systemCalls().openat(folder, name.c_str(),
                                O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  }));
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
  return static_cast<std::size_t>(written);
}

void PosixInPlace::touched(std::uint64_t offset, std::size_t length) {
  touchedFrom_ = std::min(touchedFrom_, offset);
  touchedTo_ = std::max(touchedTo_, offset + length);
}

bool PosixInPlace::sync() {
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
  return true;
}

}  // namespace byteshift::posix
