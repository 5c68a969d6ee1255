#include <windows.h>

#include <commctrl.h>

#include "app/main_window.h"
#include "app/win32/main_window_win32.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int showCommand) {
  // Common Controls 6, which the manifest asks for, draws the themed controls
  // and the progress bar.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  byteshift::win32::Win32WindowPlatform platform(instance, showCommand);
  return byteshift::runProgram(platform);
}
