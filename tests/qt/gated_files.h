#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "files/forwarding_file_services.h"
#include "files/posix/file_layer_posix.h"
#include "files/rewrite_engine.h"
#include "held_file_layer.h"

namespace byteshift::testing {

// The real file layer and engine in chunks of kChunkSize, but a rewrite that,
// after one chosen chunk, holds still until the test opens its gate: a long
// rewrite whose length the test decides.
class GatedFiles final : public ForwardingFileServices {
 public:
  GatedFiles() : ForwardingFileServices(files_) {}

  static constexpr std::size_t kChunkSize = 16;
  // Far beyond any step; only a GUI thread that never came back hits it.
  static constexpr std::chrono::seconds kGateLimit{20};

  // Holds after the chunk at this index and its progress, or never when
  // empty. The index past the last chunk holds in the final flush, just
  // before the replace, where a real flush takes its time.
  std::optional<std::size_t> holdAfterChunk;
  // Holds at the first call of this name instead ("install", "installed").
  std::optional<std::string> holdAtCall;
  // Fails right after the hold instead of going on.
  bool failAfterHold = false;
  // In a batch, holds only the rewrite of the file of this name; the others
  // run free.
  std::optional<std::filesystem::path> holdOnlyFileNamed;

  RewriteStatus rewriteInChunks(const std::filesystem::path& path, const ChunkTransform& transform,
                                const RewriteProgress& progress) override {
    return rewriteFile(path, {transform, progress, std::nullopt, false}).status;
  }
  // A batch goes file by file through the held rewriteFile, so that the hold
  // falls in the file it names.
  RewriteStatus rewriteFiles(std::span<const BatchFile> batch, const ChunkTransform& transform,
                             const BatchFileProgress& progress,
                             const BatchFileResult& result) override {
    return FileServices::rewriteFiles(batch, transform, progress, result);
  }
  RewriteResult rewriteFile(const std::filesystem::path& path,
                            const RewriteRequest& request) override {
    started(std::this_thread::get_id());
    RewriteResult result;
    const bool heldFile = !holdOnlyFileNamed || path.filename() == *holdOnlyFileNamed;
    if ((holdAtCall || holdAfterChunk) && heldFile) {
      const auto [call, occurrence] =
          holdAtCall ? std::pair{*holdAtCall, 1} : heldCall(path, *holdAfterChunk);
      HeldFileLayer held(layer_, call, occurrence,
                         [this] { return waitAtGate() && !failAfterHold; });
      result = files::rewriteFile(held, path, request, kChunkSize);
    } else {
      result = files::rewriteFile(layer_, path, request, kChunkSize);
    }
    const std::lock_guard lock(mutex_);
    status_ = result.status;
    took_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start_);
    return result;
  }
  bool syncFolder(const std::filesystem::path& folder) override {
    return layer_.syncFolder(folder);
  }

  void openGate() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Holds the next rewrite again, for a second command of the same run.
  void closeGate() {
    const std::lock_guard lock(mutex_);
    open_ = false;
  }
  bool atGate() const {
    const std::lock_guard lock(mutex_);
    return atGate_;
  }
  // The gate was never opened in time.
  bool gaveUp() const {
    const std::lock_guard lock(mutex_);
    return gaveUp_;
  }
  std::optional<RewriteStatus> lastStatus() const {
    const std::lock_guard lock(mutex_);
    return status_;
  }
  std::optional<std::thread::id> rewriteThread() const {
    const std::lock_guard lock(mutex_);
    return thread_;
  }
  // How long the last rewrite took, from its start to its end.
  std::chrono::milliseconds lastRewriteTook() const {
    const std::lock_guard lock(mutex_);
    return took_;
  }
  std::chrono::milliseconds sinceStart() const {
    const std::lock_guard lock(mutex_);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start_);
  }

 private:
  // The engine reads a chunk in one call; the call after chunk i's progress
  // is the read of chunk i + 1, the (i + 2)th. Past the last chunk comes the
  // flush.
  static std::pair<std::string, int> heldCall(const std::filesystem::path& path,
                                              std::size_t chunk) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    const std::size_t chunks = error ? 0 : (size + kChunkSize - 1) / kChunkSize;
    if (chunk >= chunks) {
      return {"sync", 1};
    }
    return {"read", static_cast<int>(chunk) + 2};
  }

  void started(std::thread::id thread) {
    const std::lock_guard lock(mutex_);
    start_ = std::chrono::steady_clock::now();
    thread_ = thread;
  }

  bool waitAtGate() {
    std::unique_lock lock(mutex_);
    atGate_ = true;
    gaveUp_ = !changed_.wait_for(lock, kGateLimit, [this] { return open_; });
    atGate_ = false;
    return !gaveUp_;
  }

  posix::PosixFileLayer layer_;
  files::LayeredFileServices files_{layer_};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  bool atGate_ = false;
  bool gaveUp_ = false;
  std::optional<RewriteStatus> status_;
  std::optional<std::thread::id> thread_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::milliseconds took_{0};
};

}  // namespace byteshift::testing
