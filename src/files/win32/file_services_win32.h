#pragma once

#include <cstddef>
#include <utility>

#include "files/file_services.h"
#include "files/rewrite_engine.h"
#include "files/win32/file_calls_win32.h"
#include "files/win32/file_layer_win32.h"

namespace byteshift::win32 {

// The calls and the layer over them, built before the engine that uses them.
struct Win32LayerHolder {
  Win32LayerHolder(FileCalls* calls, Win32FileLayerOptions options)
      : layer(calls != nullptr ? *calls : defaultCalls, std::move(options)) {}

  FileCalls defaultCalls;
  Win32FileLayer layer;
};

// File access through the Windows API: the rewrite engine over the Windows
// file layer. chunkBytes is the streaming rewrite's chunk, for the tests and
// the benchmarks; the options' journal folder is for the tests too.
class Win32FileServices final : private Win32LayerHolder, public files::LayeredFileServices {
 public:
  explicit Win32FileServices(Win32FileLayerOptions options = {})
      : Win32LayerHolder(nullptr, std::move(options)), LayeredFileServices(layer) {}
  explicit Win32FileServices(FileCalls& calls, std::size_t chunkBytes = files::kChunkSize,
                             Win32FileLayerOptions options = {})
      : Win32LayerHolder(&calls, std::move(options)), LayeredFileServices(layer, chunkBytes) {}
  Win32FileServices(const Win32FileServices&) = delete;
  Win32FileServices& operator=(const Win32FileServices&) = delete;
};

}  // namespace byteshift::win32
