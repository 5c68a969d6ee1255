#include <windows.h>

#include <array>

#include "transform/gbk_codec.h"

namespace byteshift {
namespace {

constexpr UINT kCodePage936 = 936;

struct Utf16Units {
  std::array<wchar_t, 2> units;
  int count;
};

Utf16Units toUtf16(char32_t codePoint) {
  if (codePoint < 0x10000) {
    return {{static_cast<wchar_t>(codePoint), 0}, 1};
  }
  const char32_t offset = codePoint - 0x10000;
  return {{static_cast<wchar_t>(0xd800 + (offset >> 10)),
           static_cast<wchar_t>(0xdc00 + (offset & 0x3ff))},
          2};
}

bool isScalarValue(char32_t codePoint) {
  return codePoint <= 0x10ffff && (codePoint < 0xd800 || codePoint > 0xdfff);
}

}  // namespace

std::size_t gbkEncodedLength(char32_t codePoint) {
  if (codePoint < 0x80) {
    return 1;
  }
  if (!isScalarValue(codePoint)) {
    return 0;
  }
  const Utf16Units text = toUtf16(codePoint);
  std::array<char, 8> out{};
  BOOL usedDefault = FALSE;
  // Without best fit, a character the code page lacks becomes the default
  // character and is reported, instead of turning into a look-alike.
  const int written =
      WideCharToMultiByte(kCodePage936, WC_NO_BEST_FIT_CHARS, text.units.data(), text.count,
                          out.data(), static_cast<int>(out.size()), nullptr, &usedDefault);
  if (written <= 0 || usedDefault) {
    return 0;
  }
  return static_cast<std::size_t>(written);
}

}  // namespace byteshift
