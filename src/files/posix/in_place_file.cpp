#include "files/posix/in_place_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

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
  return got < 0 ? std::nullopt : std::optional(static_cast<std::size_t>(got));
}

std::optional<std::size_t> PosixInPlace::writeAt(std::uint64_t offset,
                                                 std::span<const std::uint8_t> bytes) {
  const ssize_t written = retryInterrupted([&] {
    return systemCalls().pwrite(file.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
  });
  return written < 0 ? std::nullopt : std::optional(static_cast<std::size_t>(written));
}

bool PosixInPlace::sync() {
  return retryInterrupted([&] { return systemCalls().fsync(file.get()); }) == 0;
}

}  // namespace byteshift::posix
