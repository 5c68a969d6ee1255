#pragma once

namespace byteshift {

// Holds glibc's allocator at its starting thresholds for the whole run.
//
// glibc raises them to the largest mapped block freed so far: once the first
// command has freed its 4 MiB chunk buffer, it maps only blocks larger than
// that and gives the top of its heap back only when more than twice that is
// free. From then on the heap stays as high as the busiest moment of the run
// pushed it, and each command's passing peaks (a folder listed, a dialog
// drawn) could raise it further. At the starting thresholds every chunk
// buffer is mapped and unmapped whole, and the heap gives back its free top.
void pinAllocatorThresholds();

}  // namespace byteshift
