#pragma once

namespace byteshift::win32 {

// The system DPI. The manifest declares the program aware of it, so it draws
// at that DPI instead of being stretched as a blurry 96-DPI bitmap.
int systemDpi();

}  // namespace byteshift::win32
