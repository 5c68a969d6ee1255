#include "files/linked_rewrite.h"

#include <algorithm>
#include <array>
#include <optional>

#include "files/chunk_buffer.h"
#include "files/engine_steps.h"
#include "files/rewrite_engine.h"

namespace byteshift::files {
namespace {

using Target = FileLayer::Target;
using Source = FileLayer::Source;
using Temp = FileLayer::Temp;
using InPlace = FileLayer::InPlace;

class InPlaceRewrite : RewriteOfFile {
 public:
  using RewriteOfFile::RewriteOfFile;

  RewriteStatus run(std::size_t chunkSize) {
    if (!keepOthersOff(*source_, Unguarded::Refuse)) {
      return RewriteStatus::Failed;
    }
    const ChunkBuffer buffer(chunkSize);
    std::optional<NewTemp> backup =
        makeTempWithRoomFor(layer_, target_, read_.size, buffer.valid());
    if (!backup) {
      return RewriteStatus::Failed;
    }
    const RewriteStatus copied = copyToBackup(*backup->temp, buffer.span());
    if (copied != RewriteStatus::Done) {
      return copied;
    }
    if (!layer_.sync(*backup->temp) || !nameBackup(*backup->temp)) {
      return RewriteStatus::Failed;
    }
    const std::unique_ptr<InPlace> file = openUnchanged();
    if (!file) {
      return RewriteStatus::Failed;
    }
    const RewriteStatus rewritten = rewrite(*file, buffer.span());
    if (rewritten == RewriteStatus::Done) {
      return RewriteStatus::Done;  // the backup goes with its temp
    }
    if (!restore(*file, *backup->temp, buffer.span())) {
      layer_.keepBackup(*backup->temp);
      return RewriteStatus::Failed;
    }
    return rewritten;
  }

 private:
  // Both passes in one bar, each half of it, in the file's own bytes.
  bool goOn(std::uint64_t passesDone) const {
    return !progress_ || progress_(passesDone / 2, read_.size);
  }

  // The first pass: the source as it is, into the backup.
  RewriteStatus copyToBackup(Temp& temp, std::span<std::uint8_t> buffer) {
    std::uint64_t done = 0;
    for (;;) {
      const std::optional<std::size_t> got = readFully(layer_, *source_, buffer);
      if (!got || *got > read_.size - done) {
        return RewriteStatus::Failed;
      }
      if (*got == 0) {
        return done == read_.size ? RewriteStatus::Done : RewriteStatus::Failed;
      }
      if (!writeAll(layer_, temp, buffer.first(*got))) {
        return RewriteStatus::Failed;
      }
      layer_.startWriteback(temp, done, *got);
      done += *got;
      if (!goOn(done)) {
        return RewriteStatus::Cancelled;
      }
      if (!stillOursAlone()) {
        return RewriteStatus::Failed;
      }
    }
  }

  bool nameBackup(Temp& temp) {
    return withFreshName(
        [&]() -> std::optional<std::string> {
          std::array<std::uint8_t, kTempRandomLength> random{};
          layer_.fillRandom(random);
          return backupName(target_.name, random, read_.index, layer_.longestTempName(target_));
        },
        [&](const std::string& name) { return layer_.nameBackup(temp, name); });
  }

  // The file opened to be written where it is, and others kept off it, still
  // as it was read: the source and its hold go first, since on some systems
  // they keep writers out, this command's own included.
  std::unique_ptr<InPlace> openUnchanged() {
    const std::optional<FileIdentity> opened = layer_.identityOf(*source_);
    if (!opened || !(*opened == read_) || !layer_.close(std::move(source_))) {
      return nullptr;
    }
    letGo();
    std::unique_ptr<InPlace> file = layer_.openInPlace(target_, target_.name);
    if (!file || !keepOthersOff(*file, Unguarded::Refuse) || !(file->identity == read_)) {
      return nullptr;
    }
    return file;
  }

  // The second pass: each chunk read where it is, shifted and written back.
  RewriteStatus rewrite(InPlace& file, std::span<std::uint8_t> buffer) {
    for (std::uint64_t offset = 0; offset < read_.size;) {
      const std::span<std::uint8_t> chunk = buffer.first(
          static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), read_.size - offset)));
      const std::optional<std::size_t> got = readFullyAt(layer_, file, offset, chunk);
      if (!got || *got != chunk.size()) {
        return RewriteStatus::Failed;
      }
      transform_(chunk);
      if (!writeAllAt(layer_, file, offset, chunk)) {
        return RewriteStatus::Failed;
      }
      offset += chunk.size();
      if (!goOn(read_.size + offset)) {
        return RewriteStatus::Cancelled;
      }
      if (!stillOursAlone()) {
        return RewriteStatus::Failed;
      }
    }
    if (!layer_.syncInPlace(file) || !stillOursAlone()) {
      return RewriteStatus::Failed;
    }
    // As with a replace, a cancel that came during the sync still counts.
    return goOn(2 * read_.size) ? RewriteStatus::Done : RewriteStatus::Cancelled;
  }

  bool restore(InPlace& file, Temp& backup, std::span<std::uint8_t> buffer) {
    for (std::uint64_t offset = 0; offset < read_.size;) {
      const std::span<std::uint8_t> chunk = buffer.first(
          static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), read_.size - offset)));
      const std::optional<std::size_t> got = readFullyAt(layer_, backup, offset, chunk);
      if (!got || *got != chunk.size() || !writeAllAt(layer_, file, offset, chunk)) {
        return false;
      }
      offset += chunk.size();
    }
    return layer_.syncInPlace(file);
  }
};

// Copies the whole backup into the file from its start.
bool copyBack(FileLayer& layer, Source& backup, InPlace& file) {
  const ChunkBuffer buffer(kChunkSize);
  if (!buffer.valid()) {
    return false;
  }
  std::uint64_t done = 0;
  for (;;) {
    const std::optional<std::size_t> got = readFully(layer, backup, buffer.span());
    if (!got || *got > backup.identity.size - done) {
      return false;
    }
    if (*got == 0) {
      return done == backup.identity.size && layer.syncInPlace(file);
    }
    if (!writeAllAt(layer, file, done, buffer.span().first(*got))) {
      return false;
    }
    done += *got;
  }
}

}  // namespace

RewriteStatus rewriteInPlace(FileLayer& layer, const Target& target, std::unique_ptr<Source> source,
                             const ChunkTransform& transform, const RewriteProgress& progress,
                             std::size_t chunkSize) {
  return InPlaceRewrite(layer, target, std::move(source), transform, progress).run(chunkSize);
}

void restoreStaleBackup(FileLayer& layer, const Target& target, const std::string& name,
                        const BackupOf& of) {
  std::unique_ptr<Source> backup = layer.openStaleBackup(target, name);
  if (!backup) {
    return;
  }
  // An in-place rewrite never changes a file's number or size: a name that
  // now holds another file, or one of another size, is someone else's work,
  // and the copy stays rather than be lost or put over it.
  const std::unique_ptr<InPlace> file = layer.openInPlace(target, of.targetName);
  if (!file || file->identity.index != of.index || file->identity.size != backup->identity.size ||
      !copyBack(layer, *backup, *file)) {
    return;
  }
  static_cast<void>(layer.removeBackup(target, std::move(backup), name));
}

}  // namespace byteshift::files
