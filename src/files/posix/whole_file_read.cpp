#include "files/posix/whole_file_read.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <optional>
#include <span>

#include "files/posix/file_descriptor.h"
#include "files/posix/system_calls.h"

namespace byteshift::posix {
namespace {

constexpr std::size_t kReadChunk = std::size_t{1} << 20;

ReadResult failed() { return {ReadStatus::Failed, {}}; }

// The size to read, or nothing if the descriptor is not a regular file that
// fits one buffer.
std::optional<std::size_t> regularFileSize(int descriptor) {
  struct stat status {};
  if (systemCalls().fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > kMaxBufferLength) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(status.st_size);
}

std::optional<Bytes> allocateBuffer(std::size_t size) {
  try {
    return Bytes(size);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// False on a read error, or when the file ends early because it shrank.
bool fillBuffer(int descriptor, std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const std::size_t wanted = std::min(buffer.size() - done, kReadChunk);
    const ssize_t got = systemCalls().read(descriptor, buffer.data() + done, wanted);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// A file that grew after it was measured still has bytes to give.
bool atEndOfFile(int descriptor) {
  std::uint8_t probe = 0;
  for (;;) {
    const ssize_t got = systemCalls().read(descriptor, &probe, 1);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    return got == 0;
  }
}

}  // namespace

ReadResult readWholeRegularFile(const std::filesystem::path& path) {
  // O_NONBLOCK keeps a FIFO from waiting for a writer; it is turned away below.
  FileDescriptor file(systemCalls().openat(AT_FDCWD, path.c_str(),
                                           O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
  if (!file.valid()) {
    return {errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed, {}};
  }
  const std::optional<std::size_t> size = regularFileSize(file.get());
  if (!size) {
    return failed();
  }
  std::optional<Bytes> bytes = allocateBuffer(*size);
  if (!bytes || !fillBuffer(file.get(), *bytes) || !atEndOfFile(file.get())) {
    return failed();
  }
  return {ReadStatus::Complete, std::move(*bytes)};
}

}  // namespace byteshift::posix
