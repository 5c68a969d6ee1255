#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "files/file_layer.h"

namespace byteshift::files {

// The small steps that the rename path, the in-place path and the sweep of a
// rewrite share.

// A failure whose reason the engine itself tells; None leaves it to the
// layer's first failure (rewriteFile).
inline RewriteResult failure(FailureReason reason = FailureReason::None) {
  return {RewriteStatus::Failed, reason};
}

// Whether a rewrite may go on where the platform can keep no other program
// off the file.
enum class Unguarded { GoOn, Refuse };

// What a rewrite works from: the file as checked and opened, what was read of
// it when it was opened, and what to do to its bytes; and what keeps other
// programs off it, let go when the rewrite ends.
class RewriteOfFile {
 public:
  RewriteOfFile(FileLayer& layer, const FileLayer::Target& target,
                std::unique_ptr<FileLayer::Source> source, const ChunkTransform& transform,
                const RewriteProgress& progress)
      : layer_(layer),
        target_(target),
        source_(std::move(source)),
        read_(source_->identity),
        transform_(transform),
        progress_(progress) {}

 protected:
  // Keeps other programs off the file until letGo or the rewrite's end.
  // False when another program has it open in a way that would be kept out,
  // when the layer fails, or when none can be kept off here and the rewrite
  // may not go on unguarded.
  bool keepOthersOff(FileLayer::Source& source, Unguarded unguarded) {
    return tookHold(layer_.keepOthersOff(source), unguarded);
  }
  bool keepOthersOff(FileLayer::InPlace& file, Unguarded unguarded) {
    return tookHold(layer_.keepOthersOff(file), unguarded);
  }
  // False once another program waits for the file.
  bool stillOursAlone() {
    if (!hold_ || layer_.stillOursAlone(*hold_)) {
      return true;
    }
    why_ = FailureReason::InUse;
    return false;
  }
  void letGo() { hold_.reset(); }
  // Refused for the engine's own reason, such as another program's hold or
  // a change since the file was read; None when that was the layer's.
  RewriteResult failed() const { return failure(why_); }

  FileLayer& layer_;
  const FileLayer::Target& target_;
  std::unique_ptr<FileLayer::Source> source_;
  const FileIdentity read_;
  const ChunkTransform& transform_;
  const RewriteProgress& progress_;
  FailureReason why_ = FailureReason::None;

 private:
  bool tookHold(FileLayer::HeldOff held, Unguarded unguarded);

  std::unique_ptr<FileLayer::Hold> hold_;
};

// A temp under construction, and whether it still needs a name.
struct NewTemp {
  std::unique_ptr<FileLayer::Temp> temp;
  bool nameless = false;
};

// A nameless temp where the file system has them, a named one otherwise.
std::optional<NewTemp> makeTemp(FileLayer& layer, const FileLayer::Target& target);

// Gives a nameless temp a fresh temp name.
bool giveNameIfNameless(FileLayer& layer, const FileLayer::Target& target, NewTemp& temp);

// Random names collide only by accident, or because another program guesses
// them; either way a few fresh ones settle it. name makes one from fresh
// random bytes, or nothing when none can be made; attempt tries it.
template <typename Name, typename Attempt>
bool withFreshName(Name name, Attempt attempt) {
  constexpr int kNameAttempts = 100;
  for (int i = 0; i < kNameAttempts; ++i) {
    const std::optional<std::string> fresh = name();
    if (!fresh) {
      return false;
    }
    const TempMade made = attempt(*fresh);
    if (made != TempMade::NameTaken) {
      return made == TempMade::Made;
    }
  }
  return false;
}

// The one chunk loop of every rewrite. The chunks of [begin, end), each at
// most chunkSize long and starting on a multiple of it, go by in file order,
// or from the end back (Back); move(at, length) moves one, and
// goOn(bytes moved) says after each whether to go on.
enum class ChunkOrder { Forward, Back };

template <typename Move, typename GoOn>
RewriteStatus pumpChunks(ChunkOrder order, std::uint64_t begin, std::uint64_t end,
                         std::size_t chunkSize, Move move, GoOn goOn) {
  std::uint64_t moved = 0;
  while (moved < end - begin) {
    std::uint64_t at = 0;
    std::uint64_t length = 0;
    if (order == ChunkOrder::Forward) {
      at = begin + moved;
      length = std::min<std::uint64_t>(chunkSize - at % chunkSize, end - at);
    } else {
      const std::uint64_t chunkEnd = end - moved;
      at = std::max(begin, (chunkEnd - 1) / chunkSize * chunkSize);
      length = chunkEnd - at;
    }
    if (!move(at, static_cast<std::size_t>(length))) {
      return RewriteStatus::Failed;
    }
    moved += length;
    if (!goOn(moved)) {
      return RewriteStatus::Cancelled;
    }
  }
  return RewriteStatus::Done;
}

// Appends all of bytes to the temp.
bool writeAll(FileLayer& layer, FileLayer::Temp& temp, std::span<const std::uint8_t> bytes);

// Writes all of bytes into the file at offset.
bool writeAllAt(FileLayer& layer, FileLayer::InPlace& file, std::uint64_t offset,
                std::span<const std::uint8_t> bytes);

// Fills buffer unless the file ends first; the count read, or nothing on an
// error.
std::optional<std::size_t> readFully(FileLayer& layer, FileLayer::Source& source,
                                     std::span<std::uint8_t> buffer);

// The same from an offset of a file open in place, or of a journal.
std::optional<std::size_t> readFullyAt(FileLayer& layer, FileLayer::InPlace& file,
                                       std::uint64_t offset, std::span<std::uint8_t> buffer);
std::optional<std::size_t> readFullyAt(FileLayer& layer, FileLayer::Journal& journal,
                                       std::uint64_t offset, std::span<std::uint8_t> buffer);

// Writes all of bytes into the journal at offset.
bool writeAllAt(FileLayer& layer, FileLayer::Journal& journal, std::uint64_t offset,
                std::span<const std::uint8_t> bytes);

// A read of nothing is the only proof that a file has no more bytes.
bool atEnd(FileLayer& layer, FileLayer::Source& source);

}  // namespace byteshift::files
