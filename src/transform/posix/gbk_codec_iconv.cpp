#include <iconv.h>

#include <array>
#include <cerrno>

#include "transform/gbk_codec.h"

namespace byteshift {
namespace {

// Owns one iconv descriptor for the life of the process.
class Utf32ToCp936 {
 public:
  Utf32ToCp936() : handle_(iconv_open("CP936", "UTF-32LE")) {}
  ~Utf32ToCp936() {
    if (valid()) {
      iconv_close(handle_);
    }
  }
  Utf32ToCp936(const Utf32ToCp936&) = delete;
  Utf32ToCp936& operator=(const Utf32ToCp936&) = delete;

  bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  std::size_t encodedLength(char32_t codePoint) {
    std::array<char, 4> in = {static_cast<char>(codePoint & 0xffu),
                              static_cast<char>((codePoint >> 8) & 0xffu),
                              static_cast<char>((codePoint >> 16) & 0xffu), 0};
    std::array<char, 8> out{};
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(handle_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
      return 0;
    }
    return out.size() - outLeft;
  }

 private:
  iconv_t handle_;
};

}  // namespace

// Windows code page 936 maps these private-use characters to its
// user-defined double-byte areas; glibc's CP936 lacks them. Counting them as
// Windows does keeps a password's shift the same on both platforms.
constexpr char32_t kFirstUserDefined = 0xe000;
constexpr char32_t kLastUserDefined = 0xe864;

std::size_t gbkEncodedLength(char32_t codePoint) {
  if (codePoint < 0x80) {
    return 1;
  }
  if (codePoint >= kFirstUserDefined && codePoint <= kLastUserDefined) {
    return 2;
  }
  static Utf32ToCp936 converter;
  return converter.valid() ? converter.encodedLength(codePoint) : 0;
}

}  // namespace byteshift
