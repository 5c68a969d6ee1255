#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>

namespace byteshift::win32 {

// Uninitialised memory on a page boundary, for a chunk of a file: nothing is
// zero-filled, and the vector shift sees whole cache lines.
class AlignedBuffer {
 public:
  static constexpr std::size_t kAlignment = 4096;

  explicit AlignedBuffer(std::size_t size)
      : bytes_(static_cast<std::uint8_t*>(
            ::operator new (size, std::align_val_t{kAlignment}, std::nothrow))),
        size_(bytes_ ? size : 0) {}

  bool valid() const { return bytes_ != nullptr; }
  std::span<std::uint8_t> span() const { return {bytes_.get(), size_}; }

 private:
  struct Release {
    void operator()(std::uint8_t* bytes) const {
      ::operator delete (bytes, std::align_val_t{kAlignment});
    }
  };
  std::unique_ptr<std::uint8_t, Release> bytes_;
  std::size_t size_;
};

}  // namespace byteshift::win32
