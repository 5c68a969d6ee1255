#pragma once

#include <cstdint>
#include <optional>

namespace byteshift::posix {

// Writes a file out close behind its writer and gives its pages back, so
// that a copy of any size holds about two chunks of the page cache instead
// of all of it, and the final fsync finds little left to write. Each range
// is handed to the disk as soon as it is written; the one before it, handed
// over a chunk earlier, is then waited for and dropped. The disk thus writes
// one chunk while the next is read and shifted.
class WritebackWindow {
 public:
  // After the range has been written; ranges come in order.
  void written(int descriptor, std::uint64_t offset, std::uint64_t length);
  // After the file's fsync, when none of its pages is dirty any more.
  void synced(int descriptor);

  // True once a wait has reported a write error. The kernel reports each
  // error once per open file, and the wait took it, so a later fsync would
  // succeed over the lost bytes: the file must never be installed.
  bool failed() const noexcept { return failed_; }

 private:
  struct Range {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };

  std::optional<Range> inFlight_;  // handed to the disk, not yet waited for
  bool used_ = false;
  bool canWait_ = true;
  bool failed_ = false;
};

}  // namespace byteshift::posix
