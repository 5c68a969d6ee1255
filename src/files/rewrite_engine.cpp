#include "files/rewrite_engine.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "files/chunk_buffer.h"
#include "files/engine_steps.h"
#include "files/in_place_rewrite.h"
#include "files/rename_rewrite.h"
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

// A file opened for its rewrite, and whether it is rewritten where it is.
struct OpenedFile {
  std::unique_ptr<Source> source;
  std::optional<InPlaceCause> inPlace;
};

// What comes before a file's bytes are read: the listing's stamp, the sweep
// of its folder, a dead command's rewrite undone, the source opened and the
// way chosen; or the refusal.
std::variant<RewriteResult, OpenedFile> openForRewrite(FileLayer& layer, const Target& target,
                                                       const RewriteRequest& request) {
  // Whatever becomes of this file, its folder is the command's to sweep.
  if (request.sweepFolder) {
    sweepStaleTemps(layer, target);
  }
  if (request.expected && stampOf(*target.existing) != *request.expected) {
    return failure(FailureReason::Changed);
  }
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
  OpenedFile opened{layer.openSource(target), std::nullopt};
  if (!opened.source) {
    return failure();
  }
  if (!opened.source->identity.sameFileAs(*target.existing)) {
    return failure(FailureReason::Changed);
  }
  if (rewritesInPlace(opened.source->identity, *space)) {
    opened.inPlace =
        opened.source->identity.links > 1 ? InPlaceCause::SharedNames : InPlaceCause::NoRoom;
  }
  return opened;
}

RewriteResult rewriteOpenedInPlace(FileLayer& layer, const Target& target, OpenedFile opened,
                                   const RewriteRequest& request, std::size_t chunkSize) {
  // A chunk size that a test or a benchmark chose holds for both paths.
  const std::size_t step = chunkSize == kChunkSize ? kInPlaceStepSize : chunkSize;
  return rewriteInPlace(layer, target, std::move(opened.source), request.transform,
                        request.progress, step, *opened.inPlace);
}

// The rewrite of a file whose name holds an existing file.
RewriteResult rewriteTarget(FileLayer& layer, const Target& target, const RewriteRequest& request,
                            std::size_t chunkSize) {
  std::variant<RewriteResult, OpenedFile> opened = openForRewrite(layer, target, request);
  if (const RewriteResult* refused = std::get_if<RewriteResult>(&opened)) {
    return *refused;
  }
  OpenedFile& file = std::get<OpenedFile>(opened);
  if (file.inPlace) {
    return rewriteOpenedInPlace(layer, target, std::move(file), request, chunkSize);
  }
  return RenameRewrite(layer, target, std::move(file.source), request.transform, request.progress)
      .run(chunkSize, request.deferFolderSync ? FolderSync::Deferred : FolderSync::Now);
}

// A failure with no reason of the engine's own takes the layer's first.
RewriteResult explained(FileLayer& layer, RewriteResult result) {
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

// The rewrite of the file at path. swept turns true once there is a file
// to rewrite: its folder is then swept, unless the request leaves it.
RewriteResult rewriteAtPath(FileLayer& layer, const std::filesystem::path& path,
                            const RewriteRequest& request, std::size_t chunkSize, bool& swept) {
  layer.forgetFailures();
  RewriteResult result = failure();
  if (!path.empty() && chunkSize != 0) {
    const std::unique_ptr<Target> target = layer.openTarget(path, MissingFile::Refuse);
    // The layer tells why there is no target (Gone, ReadOnly, ...).
    if (target && target->existing) {
      swept = true;
      result = rewriteTarget(layer, *target, request, chunkSize);
    }
  }
  return explained(layer, result);
}

// The small files of a batch: each staged in turn, its temp whole, until the
// group is full; then every temp synced, one after another, and each file
// renamed in the batch's order. A file refused or rewritten in place on its
// way keeps its place, so that results are heard in that order too.
class SyncGroup {
 public:
  SyncGroup(FileLayer& layer, const ChunkTransform& transform, const BatchFileProgress& progress,
            const BatchFileResult& result, std::size_t chunkSize)
      : layer_(layer),
        transform_(transform),
        progress_(progress),
        result_(result),
        chunkSize_(chunkSize) {}

  // The file up to its temp's sync, or to its result. Its folder is swept
  // unless swept already says it was, which is true afterwards once it is.
  RewriteStatus take(std::size_t index, const BatchFile& file, bool& swept) {
    auto member = std::make_unique<Member>();
    member->index = index;
    member->progress = [this, index](std::uint64_t done, std::uint64_t) {
      return progress_(index, done);
    };
    layer_.forgetFailures();
    member->target = layer_.openTarget(file.path, MissingFile::Refuse);
    const bool sweep = !swept;
    swept = swept || (member->target && member->target->existing);
    const RewriteResult started =
        start(*member, {transform_, member->progress, file.stamp, true, sweep});
    if (started.status == RewriteStatus::Cancelled) {
      return RewriteStatus::Cancelled;
    }
    if (member->rewrite) {
      bytes_ += file.stamp.size;
    } else {
      member->result = explained(layer_, started);
    }
    members_.push_back(std::move(member));
    return RewriteStatus::Done;
  }

  bool full() const { return members_.size() >= kSyncGroupFiles || bytes_ >= kSyncGroupBytes; }

  // Syncs every staged temp, then renames each and hands on every result. A
  // cancel meanwhile waits for the next file: the files staged are those
  // before it, which a cancel leaves done, and the group is soon through.
  void finish() {
    for (const std::unique_ptr<Member>& member : members_) {
      if (member->rewrite) {
        settle(*member, [&] { return member->rewrite->syncTemp(); });
      }
    }
    for (const std::unique_ptr<Member>& member : members_) {
      if (member->rewrite) {
        settle(*member,
               [&] { return member->rewrite->install(FolderSync::Deferred, [] { return true; }); });
        member->rewrite.reset();
      }
      result_(member->index, member->result);
    }
    members_.clear();
    bytes_ = 0;
  }

 private:
  struct Member {
    std::size_t index = 0;
    RewriteProgress progress;
    std::unique_ptr<Target> target;
    std::unique_ptr<RenameRewrite> rewrite;  // while staged
    RewriteResult result;
  };

  // Done once the file is staged; or its result, which a file rewritten in
  // place gets here, after the files staged before it are through.
  RewriteResult start(Member& member, const RewriteRequest& request) {
    if (!member.target || !member.target->existing) {
      return failure();
    }
    std::variant<RewriteResult, OpenedFile> opened =
        openForRewrite(layer_, *member.target, request);
    if (const RewriteResult* refused = std::get_if<RewriteResult>(&opened)) {
      return *refused;
    }
    OpenedFile& file = std::get<OpenedFile>(opened);
    if (file.inPlace) {
      finish();
      layer_.forgetFailures();
      return rewriteOpenedInPlace(layer_, *member.target, std::move(file), request, chunkSize_);
    }
    member.rewrite = std::make_unique<RenameRewrite>(layer_, *member.target, std::move(file.source),
                                                     transform_, member.progress);
    const RewriteResult staged = member.rewrite->stage(chunkSize_);
    if (staged.status != RewriteStatus::Done) {
      member.rewrite.reset();
    }
    return staged;
  }

  // The file's result is the step's; a failure's temp goes at once.
  template <typename Step>
  void settle(Member& member, Step step) {
    layer_.forgetFailures();
    member.result = explained(layer_, step());
    if (member.result.status != RewriteStatus::Done) {
      member.rewrite.reset();
    }
  }

  FileLayer& layer_;
  const ChunkTransform& transform_;
  const BatchFileProgress& progress_;
  const BatchFileResult& result_;
  std::size_t chunkSize_;
  std::vector<std::unique_ptr<Member>> members_;
  std::uint64_t bytes_ = 0;
};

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
  bool swept = false;
  return rewriteAtPath(layer, path, request, chunkSize, swept);
}

RewriteStatus rewriteInChunks(FileLayer& layer, const std::filesystem::path& path,
                              const ChunkTransform& transform, const RewriteProgress& progress,
                              std::size_t chunkSize) {
  return rewriteFile(layer, path, {transform, progress, std::nullopt, false}, chunkSize).status;
}

RewriteStatus rewriteFiles(FileLayer& layer, std::span<const BatchFile> batch,
                           const ChunkTransform& transform, const BatchFileProgress& progress,
                           const BatchFileResult& result, std::size_t chunkSize) {
  SyncGroup group(layer, transform, progress, result, chunkSize);
  // A file bigger than a chunk, rewritten on its own once the group is
  // through.
  const auto rewriteAlone = [&](std::size_t index, bool& swept) {
    group.finish();
    const RewriteProgress fileProgress = [&](std::uint64_t done, std::uint64_t) {
      return progress(index, done);
    };
    const BatchFile& file = batch[index];
    const RewriteResult done = rewriteAtPath(
        layer, file.path, {transform, fileProgress, file.stamp, true, !swept}, chunkSize, swept);
    if (done.status != RewriteStatus::Cancelled) {
      result(index, done);
    }
    return done.status == RewriteStatus::Cancelled ? done.status : RewriteStatus::Done;
  };
  // Each folder is swept at the first of its files that gets so far.
  std::set<std::filesystem::path> sweptFolders;
  for (std::size_t index = 0; index < batch.size(); ++index) {
    // A file of one chunk, whose sync costs more than its bytes, joins the
    // group.
    const bool small = batch[index].stamp.size <= chunkSize;
    RewriteStatus status = RewriteStatus::Cancelled;
    if (progress(index, 0)) {
      const std::filesystem::path folder = batch[index].path.parent_path();
      bool swept = sweptFolders.count(folder) != 0;
      status = small ? group.take(index, batch[index], swept) : rewriteAlone(index, swept);
      if (swept) {
        sweptFolders.insert(folder);
      }
    }
    if (status == RewriteStatus::Cancelled) {
      group.finish();
      return status;
    }
    if (group.full()) {
      group.finish();
    }
  }
  group.finish();
  return RewriteStatus::Done;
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
