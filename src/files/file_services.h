#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "files/bytes.h"

namespace byteshift {

enum class ReadStatus {
  Complete,  // bytes holds the file's whole contents (possibly none)
  Missing,   // no file at that path
  Failed,    // the file exists but could not be read whole
};

struct ReadResult {
  ReadStatus status = ReadStatus::Failed;
  Bytes bytes;
};

// Adds amount to every byte of bytes, modulo 256.
using AddToBytes = void (*)(std::span<std::uint8_t> bytes, std::uint8_t amount);

// What a streaming rewrite does to each chunk of a file on its way into the
// new copy. Chunks arrive in file order. A transform that is an addition
// says so, with its amount: only such a one can be rewritten where the file
// is, since a rewrite cut short there is finished or undone later, by
// another command, from the amount alone.
class ChunkTransform {
 public:
  // Any transform; a rewrite that needs it undone in place refuses it.
  template <typename Transform>
  requires std::invocable<const Transform&, std::span<std::uint8_t>> ChunkTransform(
      Transform transform)  // NOLINT(google-explicit-constructor)
      : apply_(std::move(transform)) {}

  // amount added to every byte by add.
  static ChunkTransform addition(std::uint8_t amount, AddToBytes add) {
    ChunkTransform transform([amount, add](std::span<std::uint8_t> chunk) { add(chunk, amount); });
    transform.amount_ = amount;
    transform.add_ = add;
    return transform;
  }

  void operator()(std::span<std::uint8_t> chunk) const { apply_(chunk); }

  // The amount, when this is an addition.
  std::optional<std::uint8_t> amount() const {
    return add_ ? std::optional(amount_) : std::nullopt;
  }
  // The same addition by another amount; nothing when this is none.
  std::optional<ChunkTransform> adding(std::uint8_t amount) const {
    return add_ ? std::optional(addition(amount, add_)) : std::nullopt;
  }

 private:
  std::function<void(std::span<std::uint8_t>)> apply_;
  std::uint8_t amount_ = 0;
  AddToBytes add_ = nullptr;
};

// Hears how many of the file's bytes are done after every chunk. Returning
// false cancels the rewrite before the next chunk. It is called on whatever
// thread runs the rewrite.
using RewriteProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

enum class RewriteStatus {
  Done,       // the file holds its transformed contents
  Cancelled,  // the progress hook asked to stop; the file is as it was
  Failed,     // anything else; the file is as it was
};

// Why a file was left unchanged, as far as the program can tell: what a
// batch's summary names beside each file it skipped.
enum class FailureReason {
  None,        // nothing failed
  ReadOnly,    // the file, its folder or its disk may not be written
  InUse,       // another program holds it, or has it open where it must not
  NoSpace,     // the disk has no room, not even for the journal
  Gone,        // no such file any more
  Changed,     // not the file that was listed: replaced, resized or written since
  Unreadable,  // anything else: a read or a write that failed
};

// What a rewrite came to, and why when it Failed.
struct RewriteResult {
  RewriteStatus status = RewriteStatus::Failed;
  FailureReason reason = FailureReason::None;
};

// A file as a listing saw it, to tell at its turn whether it is still the
// same: where it lives (volume and file number), its size and its last
// write. Opaque to the core beyond comparing.
struct FileStamp {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::uint64_t modified = 0;

  bool operator==(const FileStamp&) const = default;
  bool sameFileAs(const FileStamp& other) const {
    return volume == other.volume && index == other.index;
  }
};

// What a folder's entry is, never following a link: only regular files and
// folders are ever walked into or taken.
enum class EntryKind {
  RegularFile,
  Folder,
  Other,  // a symbolic link, a junction or other reparse point, a device, a pipe
};

struct FolderEntry {
  std::filesystem::path path;  // the folder's path joined with the entry's name
  EntryKind kind = EntryKind::Other;
};

// How one file of a batch is rewritten. A batch syncs each folder once, after
// its last file (FileServices::syncFolder); a single file syncs its own.
struct RewriteRequest {
  const ChunkTransform& transform;
  const RewriteProgress& progress;
  // Refused as Changed (or Gone) unless the file still has this stamp.
  std::optional<FileStamp> expected;
  bool deferFolderSync = false;
  // A batch sweeps the temps dead commands left in each folder once, at the
  // folder's first file: a folder of many files is then read once, not once
  // a file.
  bool sweepFolder = true;
};

// One file of a batch, with its stamp as the listing saw it: at its turn the
// file is taken only if it still has it.
struct BatchFile {
  std::filesystem::path path;
  FileStamp stamp;
};

// Hears, before a batch's file and after each of its chunks, which file is
// under way (its index) and how many of its bytes are done. Returning false
// cancels the batch.
using BatchFileProgress = std::function<bool(std::size_t index, std::uint64_t done)>;

// Hears what each file of a batch came to, in the batch's order, once it is
// final.
using BatchFileResult = std::function<void(std::size_t index, const RewriteResult& result)>;

// File access of the platform. Kept apart from the dialogs so that each can
// be replaced on its own.
class FileServices {
 public:
  virtual ~FileServices() = default;

  // Reads the whole file, or tells why it could not.
  virtual ReadResult readWholeFile(const std::filesystem::path& path) = 0;

  // Replaces the file's contents as one step: afterwards the file holds either
  // all of bytes or exactly what it held before. A missing file is created.
  // A read-only file is refused. Returns true only when bytes are in place.
  virtual bool writeWholeFile(const std::filesystem::path& path,
                              std::span<const std::uint8_t> bytes) = 0;

  // Passes an existing regular file through transform, chunk by chunk, into a
  // temp copy in its folder that then replaces it in one step. Memory stays
  // bounded whatever the size. Unless the result is Done, the file is as it
  // was and no copy of it stays behind. The replace is refused when the path
  // no longer names the file that was read, unchanged, so that another
  // program's save is never overwritten. Safe to call off the GUI thread.
  virtual RewriteStatus rewriteInChunks(const std::filesystem::path& path,
                                        const ChunkTransform& transform,
                                        const RewriteProgress& progress) = 0;

  // The same rewrite as rewriteInChunks, which is this with no stamp and the
  // folder synced at once, and then why it Failed. With request.expected the
  // file is refused (Gone, or Changed) unless it still has that stamp. With
  // request.deferFolderSync the rename is not yet made durable: the caller
  // calls syncFolder after the folder's last file (docs/RELIABILITY.md). The
  // temp's own sync before its rename stays either way.
  virtual RewriteResult rewriteFile(const std::filesystem::path& path,
                                    const RewriteRequest& request) = 0;

  // Every file of a batch as rewriteFile with its stamp and the folder's
  // sync left to the caller, in order, until the end or a cancel: the file
  // under way is then as it was, those before it as their results say, the
  // rest untouched. Small files may wait, their temps whole, for the temps
  // of the next few: each temp is still synced before its rename, and the
  // syncs of several then cost about one. Here, each file in turn through
  // rewriteFile.
  virtual RewriteStatus rewriteFiles(std::span<const BatchFile> batch,
                                     const ChunkTransform& transform,
                                     const BatchFileProgress& progress,
                                     const BatchFileResult& result);

  // Makes every rename done in folder so far durable. False when it cannot
  // tell that it did.
  virtual bool syncFolder(const std::filesystem::path& folder) = 0;

  // The process working directory, or an empty path if it cannot be told.
  virtual std::filesystem::path currentDirectory() = 0;

  // True for a regular file, a symlink to one included; false for a folder,
  // a device, or nothing there.
  virtual bool isRegularFile(const std::filesystem::path& path) = 0;

  // Makes folder the process working directory. False when it cannot, and
  // the working directory stays where it was.
  virtual bool enterFolder(const std::filesystem::path& folder) = 0;

  // Every entry of the folder but "." and "..", each judged without following
  // a link (a symbolic link or a junction is Other). Nothing when the folder
  // cannot be read to its end, or is itself no folder.
  virtual std::optional<std::vector<FolderEntry>> listFolder(
      const std::filesystem::path& folder) = 0;

  // What is at path, a link not followed; Other when nothing is there.
  virtual EntryKind entryKind(const std::filesystem::path& path) = 0;

  // The stamp of the regular file at path, a link in its last component not
  // followed; nothing for anything else or nothing there.
  virtual std::optional<FileStamp> stampOf(const std::filesystem::path& path) = 0;

  // The running program's own executable, or an empty path if it cannot be
  // told.
  virtual std::filesystem::path programFile() = 0;
};

}  // namespace byteshift
