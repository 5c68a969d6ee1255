#pragma once

#include <cstddef>

namespace byteshift {

// Bytes that one Unicode code point takes in code page 936: 1 for ASCII and
// for € (0x80), 2 for a character of the code page, 0 if the page lacks it.
// Each platform supplies this from its own converter.
std::size_t gbkEncodedLength(char32_t codePoint);

}  // namespace byteshift
