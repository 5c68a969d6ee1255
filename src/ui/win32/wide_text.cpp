#include "ui/win32/wide_text.h"

#include <windows.h>

#include <climits>

namespace byteshift::win32 {
namespace {

bool fitsInt(std::size_t size) { return size <= static_cast<std::size_t>(INT_MAX); }

// Two calls: the first measures, the second converts into a buffer of that size.
template <typename Buffer>
Buffer utf16ToUtf8(const wchar_t* text, std::size_t length) {
  if (length == 0 || !fitsInt(length)) {
    return {};
  }
  const int count = static_cast<int>(length);
  const int needed = WideCharToMultiByte(CP_UTF8, 0, text, count, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) {
    return {};
  }
  Buffer out(static_cast<std::size_t>(needed), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, text, count, out.data(), needed, nullptr, nullptr) !=
      needed) {
    return {};
  }
  return out;
}

}  // namespace

std::wstring toWide(std::string_view utf8) {
  if (utf8.empty() || !fitsInt(utf8.size())) {
    return {};
  }
  const int count = static_cast<int>(utf8.size());
  const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), count, nullptr, 0);
  if (needed <= 0) {
    return {};
  }
  std::wstring out(static_cast<std::size_t>(needed), L'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, utf8.data(), count, out.data(), needed) != needed) {
    return {};
  }
  return out;
}

std::string toUtf8(std::wstring_view wide) {
  return utf16ToUtf8<std::string>(wide.data(), wide.size());
}

SecretText toSecretUtf8(const SecretWide& wide) {
  using SecretNarrow = std::vector<char, ZeroingAllocator<char>>;
  const SecretNarrow narrow = utf16ToUtf8<SecretNarrow>(wide.data(), wide.size());
  return SecretText(std::string_view(narrow.data(), narrow.size()));
}

}  // namespace byteshift::win32
