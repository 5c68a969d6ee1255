#include "ui/win32/wide_text.h"

#include "text/utf16.h"

namespace byteshift::win32 {

std::wstring toWide(std::string_view utf8) {
  return text::utf16FromUtf8Lenient<std::wstring>(utf8);
}

std::string toUtf8(std::wstring_view wide) { return text::utf8FromUtf16Lenient(wide); }

SecretText toSecretUtf8(const SecretWide& wide) {
  // Every buffer the conversion grows through is wiped when it is released.
  using SecretNarrow = std::vector<char, ZeroingAllocator<char>>;
  const auto narrow = text::utf8FromUtf16Lenient<SecretNarrow>(wide);
  return SecretText(std::string_view(narrow.data(), narrow.size()));
}

}  // namespace byteshift::win32
