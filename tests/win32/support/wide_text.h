#pragma once

#include <string>
#include <string_view>

namespace byteshift::win32::testing {

// UTF-8, for messages in the test log.
std::string toUtf8(std::wstring_view text);

// The bytes of text in code page 936, as the program stores and measures it.
std::string toGbk(std::wstring_view text);

}  // namespace byteshift::win32::testing
