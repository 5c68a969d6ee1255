#pragma once

#include <windows.h>

#include <filesystem>
#include <vector>

namespace byteshift::e2e {

// Posts a drop of files to a window of another process, as the shell
// delivers one: an HDROP at clientPoint of the window's client area.
bool postDrop(DWORD processId, HWND window, POINT clientPoint,
              const std::vector<std::filesystem::path>& files);

// The centre of a control, in its parent's client area.
POINT clientCentreOf(HWND control);

}  // namespace byteshift::e2e
