#pragma once

#include <utility>

#include "files/posix/system_calls.h"

namespace byteshift::posix {

// Owns one open descriptor and closes it when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor = -1) noexcept : descriptor_(descriptor) {}
  ~FileDescriptor() {
    if (valid()) {
      static_cast<void>(systemCalls().close(descriptor_));
    }
  }
  FileDescriptor(FileDescriptor&& other) noexcept
      : descriptor_(std::exchange(other.descriptor_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    FileDescriptor old(std::exchange(descriptor_, std::exchange(other.descriptor_, -1)));
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const noexcept { return descriptor_; }
  bool valid() const noexcept { return descriptor_ >= 0; }
  // Gives the descriptor up to a new owner, such as a folder's listing.
  int release() noexcept { return std::exchange(descriptor_, -1); }

  // Closes now. A failed close can mean written data never reached the disk,
  // so a writer must look at the result.
  bool close() noexcept {
    const int descriptor = std::exchange(descriptor_, -1);
    return descriptor >= 0 && systemCalls().close(descriptor) == 0;
  }

 private:
  int descriptor_;
};

}  // namespace byteshift::posix
