#pragma once

#include <string>

namespace byteshift::posix {

// Removes the temp of this name in the folder unless a living process holds
// its lock. Anything but a regular file is left alone, and so is a file put
// in its place while it is looked at.
void removeIfStale(int folder, const std::string& name);

}  // namespace byteshift::posix
