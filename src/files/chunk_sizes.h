#pragma once

#include <cstddef>
#include <cstdint>

namespace byteshift::files {

// Large enough that the per-call costs vanish, small enough to stay in the
// cache between the read, the shift and the write.
inline constexpr std::size_t kChunkSize = std::size_t{4} << 20;
// The most one read or write call is given: a whole chunk, which also keeps
// every length within a Win32 DWORD.
inline constexpr std::size_t kLargestCall = kChunkSize;
// A rewrite in place syncs its journal and the file once a step, so its
// steps are larger: 128 pairs of syncs a GiB.
inline constexpr std::size_t kInPlaceStepSize = 4 * kChunkSize;
// A batch's files of one chunk at most wait, their temps whole, until this
// many are, or their bytes this many, and are then synced one after another:
// the first sync takes the others' bytes with it. Each waiting file holds a
// few handles, and a lease where there are leases.
inline constexpr std::size_t kSyncGroupFiles = 64;
inline constexpr std::uint64_t kSyncGroupBytes = 4 * kChunkSize;

}  // namespace byteshift::files
