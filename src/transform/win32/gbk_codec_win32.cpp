#include <windows.h>

#include <array>

#include "text/utf16.h"
#include "transform/gbk_codec.h"

namespace byteshift {
namespace {

constexpr UINT kCodePage936 = 936;

}  // namespace

std::size_t gbkEncodedLength(char32_t codePoint) {
  if (codePoint < 0x80) {
    return 1;
  }
  if (!text::isScalarValue(codePoint)) {
    return 0;
  }
  const text::EncodedUtf16 encoded = text::encodeUtf16(codePoint);
  const std::array<wchar_t, 2> units{static_cast<wchar_t>(encoded.units[0]),
                                     static_cast<wchar_t>(encoded.units[1])};
  std::array<char, 8> out{};
  BOOL usedDefault = FALSE;
  // Without best fit, a character the code page lacks becomes the default
  // character and is reported, instead of turning into a look-alike.
  const int written = WideCharToMultiByte(kCodePage936, WC_NO_BEST_FIT_CHARS, units.data(),
                                          static_cast<int>(encoded.length), out.data(),
                                          static_cast<int>(out.size()), nullptr, &usedDefault);
  if (written <= 0 || usedDefault) {
    return 0;
  }
  return static_cast<std::size_t>(written);
}

}  // namespace byteshift
