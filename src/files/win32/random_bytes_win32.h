#pragma once

#include <cstdint>
#include <span>

#include "files/win32/file_calls_win32.h"

namespace byteshift::win32 {

// Bytes from the system's generator. Should it fail, bytes that differ from
// one call to the next: exclusive creation keeps a guessable temp name safe,
// only less private.
void fillRandom(FileCalls& calls, std::span<std::uint8_t> bytes);

}  // namespace byteshift::win32
