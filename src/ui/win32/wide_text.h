#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/secret_text.h"

namespace byteshift::win32 {

// Conversions of the texts shown at the edge of the Windows API, which speaks
// UTF-16: the lenient forms of text/utf16.h, so what has no form in the other
// encoding becomes U+FFFD.
std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

// UTF-16 whose buffer is wiped when it is released, for a password.
using SecretWide = std::vector<wchar_t, ZeroingAllocator<wchar_t>>;
SecretText toSecretUtf8(const SecretWide& wide);

}  // namespace byteshift::win32
