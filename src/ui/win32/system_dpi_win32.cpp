#include "ui/win32/system_dpi_win32.h"

#include <windows.h>

#include "ui/dpi.h"

namespace byteshift::win32 {

int systemDpi() {
  const HDC screen = GetDC(nullptr);
  if (screen == nullptr) {
    return kLayoutDpi;
  }
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kLayoutDpi;
}

}  // namespace byteshift::win32
