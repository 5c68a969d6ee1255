#pragma once

#include <windows.h>

namespace byteshift::win32::testing {

// Moves the mouse to the screen point through the system's input queue.
bool moveMouseTo(POINT point);

// A left click at the screen point, through the system's input queue, as a
// user's would arrive.
bool clickAt(POINT point);

// A key pressed and released through the system's input queue, to whichever
// window has the keyboard when the program comes to it; stamped madeAt (the
// system's tick count) when given, as a key still on its way from the window
// system is.
bool pressKey(WORD virtualKey, DWORD madeAt = 0);

// The cursor the system shows now. The windows set it as they handle the
// mouse's moves, so wait for the one expected.
HCURSOR shownCursor();

}  // namespace byteshift::win32::testing
