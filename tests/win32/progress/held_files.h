#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "files/forwarding_file_services.h"
#include "files/win32/file_services_win32.h"

namespace byteshift::win32::testing {

// The real Windows file access, with a rewrite whose length the test decides
// in front: it reports chunks of its own and, after the chunk holdAfter,
// holds still until the test opens the gate. Once the hook refuses a chunk it
// hands the real rewrite a hook that refuses, so that the real cancel leaves
// the file; after its last chunk the real rewrite runs with the real hook.
class HeldFiles final : public ForwardingFileServices {
 public:
  // Far beyond any step; only a GUI thread that never came back hits it.
  static constexpr std::chrono::seconds kGateLimit{20};

  // Holds after no chunk when holdAfter is 0.
  HeldFiles(int chunks, int holdAfter)
      : ForwardingFileServices(real_), chunks_(chunks), holdAfter_(holdAfter) {}

  RewriteStatus rewriteInChunks(const std::filesystem::path& path, const ChunkTransform& transform,
                                const RewriteProgress& progress) override;
  // The same hold before the real rewriteFile.
  // A batch goes file by file through the held rewriteFile, so that the hold
  // falls in the file it names.
  RewriteStatus rewriteFiles(std::span<const BatchFile> batch, const ChunkTransform& transform,
                             const BatchFileProgress& progress,
                             const BatchFileResult& result) override {
    return FileServices::rewriteFiles(batch, transform, progress, result);
  }
  RewriteResult rewriteFile(const std::filesystem::path& path,
                            const RewriteRequest& request) override;

  void openGate();
  bool atGate() const;
  // The gate was never opened in time.
  bool gaveUp() const;

  // The total the hook hears of while the chunks of its own run.
  std::uint64_t total() const { return static_cast<std::uint64_t>(chunks_) + 1; }

  // How many chunks were reported, and on which thread the rewrite ran.
  std::atomic<int> chunksDone{0};
  std::atomic<DWORD> rewriteThread{0};

 private:
  bool waitAtGate();

  int chunks_;
  int holdAfter_;
  Win32FileServices real_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  bool atGate_ = false;
  bool gaveUp_ = false;
};

}  // namespace byteshift::win32::testing
