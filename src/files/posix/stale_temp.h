#pragma once

#include <memory>
#include <string>

#include "files/posix/source_file.h"

namespace byteshift::posix {

// Removes the temp of this name in the folder unless a living process holds
// its lock. Anything but a regular file is left alone, and so is a file put
// in its place while it is looked at.
void removeIfStale(int folder, const std::string& name);

// The backup of this name open for reading with its lock taken, unless a
// living process holds it; the same things are left alone as by
// removeIfStale.
std::unique_ptr<SourceFile> openStaleBackup(int folder, const std::string& name);

// Removes the name of a backup that openStaleBackup opened, while its lock
// is still held, if the name still holds it.
bool removeBackup(int folder, SourceFile& backup, const std::string& name);

}  // namespace byteshift::posix
