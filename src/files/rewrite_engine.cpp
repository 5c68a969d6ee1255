#include "files/rewrite_engine.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "files/chunk_buffer.h"
#include "files/engine_steps.h"
#include "files/in_place_rewrite.h"
#include "files/temp_names.h"

namespace byteshift::files {
namespace {

using Target = FileLayer::Target;
using Source = FileLayer::Source;
using Temp = FileLayer::Temp;

// Clears the target's folder of the temps that killed commands left, beside
// any file, even one that is never picked again: those that no living
// command holds go. A temp is only ever removed: its bytes are never taken.
void sweepStaleTemps(FileLayer& layer, const Target& target) {
  for (const std::string& name : layer.namesBeside(target)) {
    if (isAnyTempName(name)) {
      layer.removeIfStale(target, name);
    }
  }
}

// A rename gives the picked name a new file and leaves any other name with
// the old bytes; and a copy needs the room of the whole file.
bool rewritesInPlace(const FileIdentity& read, std::uint64_t freeSpace) {
  return read.links > 1 || freeSpace < read.size;
}

// The steps every replace ends with, once the temp holds the new contents.
// mayReplace runs after the slow sync and the naming, as close to the rename
// as the platform lets it.
template <typename MayReplace>
bool installTemp(FileLayer& layer, const Target& target, NewTemp& temp, MayReplace mayReplace,
                 FolderSync folderSync = FolderSync::Now) {
  return layer.carryOverMetadata(*temp.temp, target) && layer.sync(*temp.temp) &&
         giveNameIfNameless(layer, target, temp) && mayReplace() &&
         layer.install(*temp.temp, target, folderSync);
}

class ChunkedRewrite : RewriteOfFile {
 public:
  using RewriteOfFile::RewriteOfFile;

  RewriteResult run(std::size_t chunkSize, FolderSync folderSync) {
    if (!keepOthersOff(*source_, Unguarded::GoOn)) {
      return failed();
    }
    // No bigger than the file: a batch of small files then never maps and
    // unmaps a whole chunk for each of them.
    const ChunkBuffer buffer(static_cast<std::size_t>(std::min<std::uint64_t>(
        chunkSize, std::max<std::uint64_t>(read_.size, ChunkBuffer::kAlignment))));
    std::optional<NewTemp> temp =
        buffer.valid() ? makeTemp(layer_, target_) : std::optional<NewTemp>();
    if (!temp) {
      return failed();
    }
    const RewriteStatus streamed = stream(*temp->temp, buffer.span());
    if (streamed != RewriteStatus::Done) {
      return streamed == RewriteStatus::Cancelled ? RewriteResult{streamed} : failed();
    }
    bool cancelled = false;
    const bool installed = installTemp(
        layer_, target_, *temp,
        [&] {
          // The flush can take longer than all the chunks together; a cancel
          // that came meanwhile still counts.
          cancelled = !goOn(read_.size);
          return !cancelled && stillOursAlone() && stillTheFileThatWasRead();
        },
        folderSync);
    if (installed) {
      return {RewriteStatus::Done};
    }
    return cancelled ? RewriteResult{RewriteStatus::Cancelled} : failed();
  }

 private:
  bool goOn(std::uint64_t done) const { return !progress_ || progress_(done, read_.size); }

  // Reads the source to its end, chunk by chunk, through the transform into
  // the temp.
  RewriteStatus stream(Temp& temp, std::span<std::uint8_t> buffer) {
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
  bool stillTheFileThatWasRead() {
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
  void changedUnless(bool callFailed) {
    if (!callFailed) {
      why_ = FailureReason::Changed;
    }
  }
};

// The rewrite of a file whose name holds an existing file, checked against
// the listing's stamp.
RewriteResult rewriteTarget(FileLayer& layer, const Target& target, const RewriteRequest& request,
                            std::size_t chunkSize) {
  if (request.expected && stampOf(*target.existing) != *request.expected) {
    return failure(FailureReason::Changed);
  }
  sweepStaleTemps(layer, target);
  // Before the source is opened: a journal's file is opened to be written.
  if (!recoverJournals(layer, target, request.transform)) {
    return failure();
  }
  // What the sweep and the recovery let pass is no reason of this file's.
  layer.forgetFailures();
  const std::optional<std::uint64_t> space = layer.freeSpace(target);
  if (!space) {
    return failure();
  }
  std::unique_ptr<Source> source = layer.openSource(target);
  if (!source) {
    return failure();
  }
  if (!source->identity.sameFileAs(*target.existing)) {
    return failure(FailureReason::Changed);
  }
  if (rewritesInPlace(source->identity, *space)) {
    // A chunk size that a test or a benchmark chose holds for both paths.
    const std::size_t step = chunkSize == kChunkSize ? kInPlaceStepSize : chunkSize;
    const InPlaceCause cause =
        source->identity.links > 1 ? InPlaceCause::SharedNames : InPlaceCause::NoRoom;
    return rewriteInPlace(layer, target, std::move(source), request.transform, request.progress,
                          step, cause);
  }
  return ChunkedRewrite(layer, target, std::move(source), request.transform, request.progress)
      .run(chunkSize, request.deferFolderSync ? FolderSync::Deferred : FolderSync::Now);
}

}  // namespace

ReadResult readWholeFile(FileLayer& layer, const std::filesystem::path& path) {
  FileLayer::OpenedToRead opened = layer.openToRead(path);
  if (opened.status != ReadStatus::Complete || !opened.source) {
    return {opened.status == ReadStatus::Missing ? ReadStatus::Missing : ReadStatus::Failed, {}};
  }
  Source& source = *opened.source;
  if (source.identity.size > kMaxBufferLength) {
    return {ReadStatus::Failed, {}};
  }
  ReadResult result{ReadStatus::Complete, {}};
  try {
    result.bytes.resize(static_cast<std::size_t>(source.identity.size));
  } catch (const std::bad_alloc&) {
    return {ReadStatus::Failed, {}};
  }
  const std::optional<std::size_t> got = readFully(layer, source, result.bytes);
  if (!got || *got != result.bytes.size() || !atEnd(layer, source)) {
    return {ReadStatus::Failed, {}};  // shrank or grew while it was read
  }
  return result;
}

bool writeWholeFile(FileLayer& layer, const std::filesystem::path& path,
                    std::span<const std::uint8_t> bytes) {
  if (path.empty()) {
    return false;
  }
  const std::unique_ptr<Target> target = layer.openTarget(path, MissingFile::Create);
  if (!target) {
    return false;
  }
  sweepStaleTemps(layer, *target);
  std::optional<NewTemp> temp = makeTemp(layer, *target);
  return temp && writeAll(layer, *temp->temp, bytes) && installTemp(layer, *target, *temp, [&] {
           return !target->existing || layer.othersAllowWriting(*target);
         });
}

RewriteResult rewriteFile(FileLayer& layer, const std::filesystem::path& path,
                          const RewriteRequest& request, std::size_t chunkSize) {
  layer.forgetFailures();
  RewriteResult result = failure();
  if (!path.empty() && chunkSize != 0) {
    const std::unique_ptr<Target> target = layer.openTarget(path, MissingFile::Refuse);
    // The layer tells why there is no target (Gone, ReadOnly, ...).
    if (target && target->existing) {
      result = rewriteTarget(layer, *target, request, chunkSize);
    }
  }
  if (result.status != RewriteStatus::Failed) {
    return {result.status};
  }
  if (result.reason == FailureReason::None) {
    result.reason = layer.firstFailure();
  }
  if (result.reason == FailureReason::None) {
    result.reason = FailureReason::Unreadable;
  }
  return result;
}

RewriteStatus rewriteInChunks(FileLayer& layer, const std::filesystem::path& path,
                              const ChunkTransform& transform, const RewriteProgress& progress,
                              std::size_t chunkSize) {
  return rewriteFile(layer, path, {transform, progress, std::nullopt, false}, chunkSize).status;
}

// The identity the engine checks a file by, less its count of names, which a
// listing has no use for.
std::optional<FileStamp> LayeredFileServices::stampOf(const std::filesystem::path& path) {
  const std::optional<FileIdentity> identity = layer_.identityOfRegularFile(path);
  if (!identity) {
    return std::nullopt;
  }
  return files::stampOf(*identity);
}

}  // namespace byteshift::files
