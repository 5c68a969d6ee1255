#include "files/posix/writeback_window.h"

#include "files/posix/page_cache.h"

namespace byteshift::posix {

void WritebackWindow::written(int descriptor, std::uint64_t offset, std::uint64_t length) {
  used_ = true;
  if (failed_) {
    return;
  }
  startWritingBack(descriptor, offset, length);
  const std::optional<Range> before = inFlight_;
  inFlight_ = Range{offset, length};
  if (!before || !canWait_) {
    return;
  }
  switch (waitForWriteback(descriptor, before->offset, before->length)) {
    case Waited::Done:
      dropPagesBefore(descriptor, before->offset + before->length);
      return;
    case Waited::Unsupported:
      // Then the fsync alone makes it durable, and the pages stay until then.
      canWait_ = false;
      return;
    case Waited::Failed:
      failed_ = true;
      return;
  }
}

void WritebackWindow::synced(int descriptor) {
  if (used_ && !failed_) {
    dropAllPages(descriptor);
  }
  inFlight_.reset();
}

}  // namespace byteshift::posix
