#pragma once

#include <cstddef>

#include "files/file_services.h"
#include "files/posix/file_layer_posix.h"
#include "files/rewrite_engine.h"

namespace byteshift {

// Built before the engine that uses it.
struct PosixLayerHolder {
  posix::PosixFileLayer layer;
};

// File access on POSIX systems: the portable engine over the Linux file
// layer. Rewrites go through a temporary file in the target's folder and one
// rename, so the target is never left half-written; the streaming one
// replaces the file only if it is still the one it read, unchanged.
class PosixFileServices final : private PosixLayerHolder, public files::LayeredFileServices {
 public:
  explicit PosixFileServices(posix::PosixFileLayerOptions options = {},
                             std::size_t chunkSize = files::kChunkSize)
      : PosixLayerHolder{posix::PosixFileLayer(options)}, LayeredFileServices(layer, chunkSize) {}
  PosixFileServices(const PosixFileServices&) = delete;
  PosixFileServices& operator=(const PosixFileServices&) = delete;
};

// A size limit (RLIMIT_FSIZE) then fails the write instead of killing us.
void ignoreFileSizeSignal();

}  // namespace byteshift
