#include "files/file_services.h"

namespace byteshift {

RewriteStatus FileServices::rewriteFiles(std::span<const BatchFile> batch,
                                         const ChunkTransform& transform,
                                         const BatchFileProgress& progress,
                                         const BatchFileResult& result) {
  for (std::size_t index = 0; index < batch.size(); ++index) {
    if (!progress(index, 0)) {
      return RewriteStatus::Cancelled;
    }
    const RewriteProgress fileProgress = [&](std::uint64_t done, std::uint64_t) {
      return progress(index, done);
    };
    const RewriteResult done =
        rewriteFile(batch[index].path, {transform, fileProgress, batch[index].stamp, true});
    if (done.status == RewriteStatus::Cancelled) {
      return RewriteStatus::Cancelled;
    }
    result(index, done);
  }
  return RewriteStatus::Done;
}

}  // namespace byteshift
