#pragma once

#include <cstddef>

#include "files/file_services.h"
#include "files/rewrite_engine.h"
#include "files/win32/file_calls_win32.h"
#include "files/win32/file_layer_win32.h"

namespace byteshift::win32 {

// The calls and the layer over them, built before the engine that uses them.
struct Win32LayerHolder {
  explicit Win32LayerHolder(FileCalls* calls) : layer(calls != nullptr ? *calls : defaultCalls) {}

  FileCalls defaultCalls;
  Win32FileLayer layer;
};

// File access through the Windows API: the rewrite engine over the Windows
// file layer. chunkBytes is the streaming rewrite's chunk, for the tests and
// the benchmarks.
class Win32FileServices final : private Win32LayerHolder, public files::LayeredFileServices {
 public:
  Win32FileServices() : Win32LayerHolder(nullptr), LayeredFileServices(layer) {}
  explicit Win32FileServices(FileCalls& calls, std::size_t chunkBytes = files::kChunkSize)
      : Win32LayerHolder(&calls), LayeredFileServices(layer, chunkBytes) {}
  Win32FileServices(const Win32FileServices&) = delete;
  Win32FileServices& operator=(const Win32FileServices&) = delete;
};

}  // namespace byteshift::win32
