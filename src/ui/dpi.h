#pragma once

namespace byteshift {

// Window layouts are written in 96-DPI pixels. A back end that draws at
// another DPI scales every one of them with this, to the nearest pixel.
inline constexpr int kLayoutDpi = 96;

constexpr int scaledToDpi(int pixels, int dpi) {
  return (pixels * dpi + kLayoutDpi / 2) / kLayoutDpi;
}

}  // namespace byteshift
