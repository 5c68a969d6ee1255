#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace byteshift::win32 {

// File names cross the file layer in UTF-8 and the Windows calls in UTF-16.
// A name that is not valid in the other form (a lone surrogate, a broken
// UTF-8 sequence) has no counterpart: nothing is returned.
std::optional<std::string> utf8FromWide(std::wstring_view wide);
std::optional<std::wstring> wideFromUtf8(std::string_view utf8);

}  // namespace byteshift::win32
