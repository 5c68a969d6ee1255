#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>

namespace byteshift {

// The one buffer a streaming rewrite moves a file through, on either
// platform. Page-aligned, so the shift runs on whole cache lines and the
// kernel copies whole pages, and left uninitialised: every byte is read into
// before it is used.
class ChunkBuffer {
 public:
  static constexpr std::size_t kAlignment = 4096;

  // An empty buffer (valid() false) when memory is short.
  explicit ChunkBuffer(std::size_t size)
      : bytes_(new (std::align_val_t{kAlignment}, std::nothrow) std::uint8_t[size]),
        size_(bytes_ ? size : 0) {}

  bool valid() const noexcept { return bytes_ != nullptr; }
  std::span<std::uint8_t> span() const noexcept { return {bytes_.get(), size_}; }

 private:
  struct AlignedDelete {
    void operator()(std::uint8_t* bytes) const noexcept {
      ::operator delete[](bytes, std::align_val_t{kAlignment});
    }
  };

  std::unique_ptr<std::uint8_t[], AlignedDelete> bytes_;
  std::size_t size_;
};

}  // namespace byteshift
