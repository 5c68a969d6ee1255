#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "files/posix/file_layer_posix.h"

namespace byteshift::bench {

// The chunk the baseline and the disk's floor move data in: the command's.
inline constexpr std::size_t kBenchChunk = std::size_t{4} << 20;

// A file of size bytes on the disk, none of it left in the page cache.
bool makeFileOnDisk(const std::filesystem::path& path, std::uint64_t size);

// Puts everything dirty on the disk and gives back the file's cached pages,
// so that each run starts from the disk.
void settle(const std::filesystem::path& file);

// The baseline, a durable copy made as `dd conv=fsync` and `mv` make it:
// read in chunks, write a temp, fsync it, rename it to copy, fsync the
// folder.
bool copyDurably(const std::filesystem::path& source, const std::filesystem::path& copy);

// The command's own rewrite of the file: the Linux file layer under the
// portable engine, with the shift.
bool rewriteLikeTheCommand(const std::filesystem::path& file, posix::Writeback writeback,
                           std::size_t chunkSize);

// What a rewrite in place did besides its work: its fsync calls; the most
// of its file's and journal's pages that sat in the page cache at any of
// them (looked at through their own descriptors just before and just after
// each sync, when a step holds the most: a chunk written, the next one read,
// the one after it read ahead); and the time those looks took, which is not
// the rewrite's.
struct InPlaceFigures {
  std::uint64_t syncs = 0;
  std::int64_t residentPeak = 0;
  double probeSeconds = 0;
};

// The same on a file with a second name, so that it is rewritten in place,
// its journal in journals.
bool rewriteInPlaceLikeTheCommand(const std::filesystem::path& file,
                                  const std::filesystem::path& journals, std::size_t chunkSize,
                                  InPlaceFigures& figures);

// Many files in a few folders: what a batch of one drop rewrites.
struct FileTree {
  // Each folder and its files, in the order a batch takes them.
  std::vector<std::pair<std::filesystem::path, std::vector<std::filesystem::path>>> folders;
  std::size_t files() const;
};

// folders folders under root, each with perFolder files of size bytes, on
// the disk.
std::optional<FileTree> makeFileTree(const std::filesystem::path& root, std::size_t folders,
                                     std::size_t perFolder, std::uint64_t size);

// settle for every file of the tree.
void settleTree(const FileTree& tree);

// The baseline of a batch: a durable copy of each file over itself, one
// after the other, each with the sync of its folder.
bool copyTreeDurably(const FileTree& tree);

// What the batch command does: the tree's files listed with their stamps,
// then rewriteFiles over them, and one syncFolder per folder after its last
// file.
// Each progress reaches progress(files done).
bool rewriteTreeLikeABatch(const FileTree& tree, const std::function<void(std::size_t)>& progress);

// What the disk itself takes to read the file and to write as many bytes to
// a new file and make them durable, both past the page cache (O_DIRECT).
struct DirectTimes {
  double readSeconds = 0;
  double writeSeconds = 0;
};
std::optional<DirectTimes> readAndWriteDirectly(const std::filesystem::path& source,
                                                const std::filesystem::path& scratch);

}  // namespace byteshift::bench
