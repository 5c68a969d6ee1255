#include "files/posix/page_cache.h"

#include <fcntl.h>

#include <cerrno>

#include "files/posix/retry_interrupted.h"
#include "files/posix/system_calls.h"

namespace byteshift::posix {
namespace {

// Refused before anything was written or waited for: a system without the
// call, or one that takes no range on this file.
bool cannotWaitHere(int error) { return error == ENOSYS || error == EINVAL || error == ESPIPE; }

void dropPages(int descriptor, std::uint64_t end) {
  static_cast<void>(
      systemCalls().fadvise(descriptor, 0, static_cast<off_t>(end), POSIX_FADV_DONTNEED));
}

}  // namespace

void startWritingBack(int descriptor, std::uint64_t offset, std::uint64_t length) {
  static_cast<void>(systemCalls().syncFileRange(descriptor, static_cast<off_t>(offset),
                                                static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE));
}

Waited waitForWriteback(int descriptor, std::uint64_t offset, std::uint64_t length) {
  constexpr unsigned int kWriteAndWait =
      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  if (retryInterrupted([&] {
        return systemCalls().syncFileRange(descriptor, static_cast<off_t>(offset),
                                           static_cast<off_t>(length), kWriteAndWait);
      }) == 0) {
    return Waited::Done;
  }
  return cannotWaitHere(errno) ? Waited::Unsupported : Waited::Failed;
}

void dropPagesBefore(int descriptor, std::uint64_t end) {
  if (end > 0) {
    dropPages(descriptor, end);
  }
}

// A length of 0 reaches to the end of the file.
void dropAllPages(int descriptor) { dropPages(descriptor, 0); }

}  // namespace byteshift::posix
