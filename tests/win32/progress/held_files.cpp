#include "held_files.h"

namespace byteshift::win32::testing {

RewriteStatus HeldFiles::rewriteInChunks(const std::filesystem::path& path,
                                         const ChunkTransform& transform,
                                         const RewriteProgress& progress) {
  return rewriteFile(path, {transform, progress, std::nullopt, false}).status;
}

RewriteResult HeldFiles::rewriteFile(const std::filesystem::path& path,
                                     const RewriteRequest& request) {
  rewriteThread = GetCurrentThreadId();
  for (int chunk = 1; chunk <= chunks_; ++chunk) {
    chunksDone = chunk;
    if (!request.progress(static_cast<std::uint64_t>(chunk), total())) {
      const RewriteProgress refuse = [](std::uint64_t /*done*/, std::uint64_t /*total*/) {
        return false;
      };
      return real_.rewriteFile(path, {request.transform, refuse, request.expected,
                                      request.deferFolderSync, request.sweepFolder});
    }
    if (chunk == holdAfter_ && !waitAtGate()) {
      return {RewriteStatus::Failed, FailureReason::Unreadable};
    }
  }
  return real_.rewriteFile(path, request);
}

void HeldFiles::openGate() {
  const std::lock_guard lock(mutex_);
  open_ = true;
  changed_.notify_all();
}

bool HeldFiles::atGate() const {
  const std::lock_guard lock(mutex_);
  return atGate_;
}

bool HeldFiles::gaveUp() const {
  const std::lock_guard lock(mutex_);
  return gaveUp_;
}

bool HeldFiles::waitAtGate() {
  std::unique_lock lock(mutex_);
  atGate_ = true;
  gaveUp_ = !changed_.wait_for(lock, kGateLimit, [this] { return open_; });
  atGate_ = false;
  return !gaveUp_;
}

}  // namespace byteshift::win32::testing
