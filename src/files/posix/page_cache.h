#pragma once

#include <cstdint>

namespace byteshift::posix {

// The page-cache calls a streaming copy makes, each through the system-call
// table. The hints report nothing: the copy comes out the same without them.

// Starts writing the range to the disk without waiting for it.
void startWritingBack(int descriptor, std::uint64_t offset, std::uint64_t length);

// How a wait for a range's writeback went.
enum class Waited {
  Done,         // the range is on the disk
  Unsupported,  // the system cannot wait for a range; nothing was reported
  Failed,       // the disk refused some of the file's bytes
};

// Writes the range out, if it is not yet, and waits until it is on the disk.
Waited waitForWriteback(int descriptor, std::uint64_t offset, std::uint64_t length);

// Gives back the clean cached pages of the file's bytes before end.
void dropPagesBefore(int descriptor, std::uint64_t end);

// Gives back every clean cached page of the file.
void dropAllPages(int descriptor);

}  // namespace byteshift::posix
