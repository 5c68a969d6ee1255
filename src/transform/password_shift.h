#pragma once

#include <cstdint>
#include <string_view>

namespace byteshift {

// The password's length in bytes once written in code page 936. A character
// the code page cannot hold counts as one byte, the "?" it would become, and
// so does each byte that is not valid UTF-8.
std::uint64_t passwordShift(std::string_view utf8Password);

}  // namespace byteshift
