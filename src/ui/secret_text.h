#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace byteshift {

// Wipes every block it hands back, so a password leaves no copy in freed memory.
template <typename T>
struct ZeroingAllocator {
  using value_type = T;

  ZeroingAllocator() = default;
  template <typename U>
  ZeroingAllocator(const ZeroingAllocator<U>& /*other*/) noexcept {}

  T* allocate(std::size_t count) { return std::allocator<T>{}.allocate(count); }
  void deallocate(T* block, std::size_t count) noexcept {
    volatile unsigned char* bytes = reinterpret_cast<volatile unsigned char*>(block);
    for (std::size_t i = 0; i < count * sizeof(T); ++i) {
      bytes[i] = 0;
    }
    std::allocator<T>{}.deallocate(block, count);
  }

  template <typename U>
  bool operator==(const ZeroingAllocator<U>& /*other*/) const noexcept {
    return true;
  }
};

// A UTF-8 text that must not outlive its use, such as a password. It keeps
// its bytes on the heap (no small-string buffer), so releasing it wipes them.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text) : bytes_(text.begin(), text.end()) {}

  std::string_view view() const { return {bytes_.data(), bytes_.size()}; }
  bool empty() const { return bytes_.empty(); }
  void clear() {
    // Swapping into a temporary releases the block through the allocator.
    std::vector<char, ZeroingAllocator<char>>().swap(bytes_);
  }

 private:
  std::vector<char, ZeroingAllocator<char>> bytes_;
};

}  // namespace byteshift
