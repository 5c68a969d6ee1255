#include "wide_text.h"

#include <windows.h>

namespace byteshift::win32::testing {
namespace {

std::string encode(UINT codePage, std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int wideLength = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(codePage, 0, text.data(), wideLength, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), wideLength, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

}  // namespace

std::string toUtf8(std::wstring_view text) { return encode(CP_UTF8, text); }

std::string toGbk(std::wstring_view text) { return encode(936, text); }

}  // namespace byteshift::win32::testing
