#include "files/rename_rewrite.h"

#include <algorithm>
#include <array>
#include <utility>

#include "files/chunk_buffer.h"

namespace byteshift::files {

RewriteResult RenameRewrite::run(std::size_t chunkSize, FolderSync folderSync) {
  RewriteResult done = stage(chunkSize);
  if (done.status == RewriteStatus::Done) {
    done = syncTemp();
  }
  if (done.status != RewriteStatus::Done) {
    return done;
  }
  // The flush can take longer than all the chunks together; a cancel that
  // came meanwhile still counts.
  return install(folderSync, [this] { return goOn(read_.size); });
}

RewriteResult RenameRewrite::stage(std::size_t chunkSize) {
  if (!keepOthersOff(*source_, Unguarded::GoOn)) {
    return failed();
  }
  // No bigger than the file: a batch of small files then never maps and
  // unmaps a whole chunk for each of them.
  const ChunkBuffer buffer(static_cast<std::size_t>(std::min<std::uint64_t>(
      chunkSize, std::max<std::uint64_t>(read_.size, ChunkBuffer::kAlignment))));
  temp_ = buffer.valid() ? makeTemp(layer_, target_) : std::nullopt;
  if (!temp_) {
    return failed();
  }
  const RewriteStatus streamed = stream(*temp_->temp, buffer.span());
  if (streamed != RewriteStatus::Done) {
    return streamed == RewriteStatus::Cancelled ? RewriteResult{streamed} : failed();
  }
  if (!layer_.carryOverMetadata(*temp_->temp, target_)) {
    return failed();
  }
  return {RewriteStatus::Done};
}

RewriteResult RenameRewrite::syncTemp() {
  return layer_.sync(*temp_->temp) ? RewriteResult{RewriteStatus::Done} : failed();
}

RewriteResult RenameRewrite::install(FolderSync folderSync, const std::function<bool()>& goOn) {
  if (!giveNameIfNameless(layer_, target_, *temp_)) {
    return failed();
  }
  if (!goOn()) {
    return {RewriteStatus::Cancelled};
  }
  if (stillOursAlone() && stillTheFileThatWasRead() &&
      layer_.install(*temp_->temp, target_, folderSync)) {
    return {RewriteStatus::Done};
  }
  return failed();
}

// Reads the source to its end, chunk by chunk, through the transform into
// the temp.
RewriteStatus RenameRewrite::stream(FileLayer::Temp& temp, std::span<std::uint8_t> buffer) {
  const RewriteStatus streamed = pumpChunks(
      ChunkOrder::Forward, 0, read_.size, buffer.size(),
      [&](std::uint64_t at, std::size_t length) {
        const std::span<std::uint8_t> chunk = buffer.first(length);
        const std::optional<std::size_t> got = readFully(layer_, *source_, chunk);
        if (!got || *got != length) {
          // Unreadable, or shrank since it was opened.
          changedUnless(!got);
          return false;
        }
        transform_(chunk);
        if (!writeAll(layer_, temp, chunk)) {
          return false;
        }
        layer_.startWriteback(temp, at, length);
        return stillOursAlone();
      },
      [&](std::uint64_t done) { return goOn(done); });
  if (streamed != RewriteStatus::Done) {
    return streamed;
  }
  std::array<std::uint8_t, 1> probe{};
  const std::optional<std::size_t> more = layer_.read(*source_, probe);
  if (!more || *more != 0) {
    changedUnless(!more);  // grew since it was opened
    return RewriteStatus::Failed;
  }
  return streamed;
}

// Another program may have saved the file since it was read, by a rename
// over it or in place, or deleted it; its work is then left as it is.
bool RenameRewrite::stillTheFileThatWasRead() {
  const std::optional<FileIdentity> opened = layer_.identityOf(*source_);
  if (!opened || !(*opened == read_)) {
    changedUnless(!opened);
    return false;
  }
  if (!layer_.close(std::move(source_))) {
    return false;
  }
  // No file under the name is the layer's to tell (Gone).
  const std::optional<FileIdentity> named = layer_.identityOfName(target_);
  if (!named || !(*named == read_)) {
    changedUnless(!named);
    return false;
  }
  if (!layer_.othersAllowWriting(target_)) {
    why_ = FailureReason::InUse;
    return false;
  }
  return true;
}

// A file that answered, with other bytes than were read, has changed; a
// call that failed tells its own reason.
void RenameRewrite::changedUnless(bool callFailed) {
  if (!callFailed) {
    why_ = FailureReason::Changed;
  }
}

}  // namespace byteshift::files
