#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "files/posix/file_services_posix.h"

namespace byteshift::testing {

// Real files, but a rewrite that goes chunk by chunk into a real temp file
// beside the target and, after one chosen chunk, holds still until the test
// opens its gate: a long rewrite whose length the test decides. Everything
// else goes to the POSIX file layer.
class GatedFiles final : public FileServices {
 public:
  static constexpr std::size_t kChunkSize = 16;
  // Far beyond any step; only a GUI thread that never came back hits it.
  static constexpr std::chrono::seconds kGateLimit{20};

  // Holds after the chunk at this index and its progress, or never when
  // empty. The index past the last chunk holds before the replace, where a
  // real flush takes its time.
  std::optional<std::size_t> holdAfterChunk;
  // Fails right after the hold instead of going on.
  bool failAfterHold = false;

  ReadResult readWholeFile(const std::filesystem::path& path) override {
    return real_.readWholeFile(path);
  }
  bool writeWholeFile(const std::filesystem::path& path,
                      std::span<const std::uint8_t> bytes) override {
    return real_.writeWholeFile(path, bytes);
  }
  std::filesystem::path currentDirectory() override { return real_.currentDirectory(); }

  RewriteStatus rewriteInChunks(const std::filesystem::path& path, const ChunkTransform& transform,
                                const RewriteProgress& progress) override {
    started(std::this_thread::get_id());
    ReadResult read = real_.readWholeFile(path);
    if (read.status != ReadStatus::Complete) {
      return RewriteStatus::Failed;
    }
    const std::filesystem::path temp = path.parent_path() / (path.filename().string() + ".part");
    std::ofstream out(temp, std::ios::binary);
    const std::size_t size = read.bytes.size();
    const std::size_t chunks = (size + kChunkSize - 1) / kChunkSize;
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
      const std::size_t offset = chunk * kChunkSize;
      const std::span<std::uint8_t> piece(read.bytes.data() + offset,
                                          std::min(kChunkSize, size - offset));
      transform(piece);
      out.write(reinterpret_cast<const char*>(piece.data()),
                static_cast<std::streamsize>(piece.size()));
      out.flush();
      if (!progress(offset + piece.size(), size)) {
        return endWith(RewriteStatus::Cancelled, out, temp);
      }
      if (!holdIfAt(chunk)) {
        return endWith(RewriteStatus::Failed, out, temp);
      }
    }
    if (!holdIfAt(chunks)) {
      return endWith(RewriteStatus::Failed, out, temp);
    }
    out.close();
    std::error_code error;
    std::filesystem::rename(temp, path, error);
    return endWith(error || !out ? RewriteStatus::Failed : RewriteStatus::Done, out, temp);
  }

  void openGate() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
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
  std::chrono::milliseconds sinceStart() const {
    const std::lock_guard lock(mutex_);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start_);
  }

 private:
  void started(std::thread::id thread) {
    const std::lock_guard lock(mutex_);
    start_ = std::chrono::steady_clock::now();
    thread_ = thread;
  }

  // False when the rewrite is to fail here.
  bool holdIfAt(std::size_t chunk) {
    if (chunk != holdAfterChunk) {
      return true;
    }
    return waitAtGate() && !failAfterHold;
  }

  bool waitAtGate() {
    std::unique_lock lock(mutex_);
    atGate_ = true;
    gaveUp_ = !changed_.wait_for(lock, kGateLimit, [this] { return open_; });
    atGate_ = false;
    return !gaveUp_;
  }

  RewriteStatus endWith(RewriteStatus status, std::ofstream& out,
                        const std::filesystem::path& temp) {
    out.close();
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    const std::lock_guard lock(mutex_);
    status_ = status;
    return status;
  }

  PosixFileServices real_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  bool atGate_ = false;
  bool gaveUp_ = false;
  std::optional<RewriteStatus> status_;
  std::optional<std::thread::id> thread_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace byteshift::testing
