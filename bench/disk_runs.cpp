#include "disk_runs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "cache_probe.h"
#include "files/chunk_buffer.h"
#include "files/posix/file_services_posix.h"
#include "files/posix/system_calls.h"
#include "files/rewrite_engine.h"
#include "transform/byte_shift.h"

namespace byteshift::bench {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Closes the descriptor when it goes; the close of a written file is checked
// by hand before that.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return descriptor_; }
  bool valid() const { return descriptor_ >= 0; }
  bool close() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return ::close(descriptor) == 0;
  }

 private:
  int descriptor_;
};

bool writeAll(int descriptor, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written <= 0) {
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// Copies until the source ends; the number of bytes, or -1.
std::int64_t copyAll(int from, int to, std::span<std::uint8_t> buffer) {
  std::int64_t done = 0;
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got <= 0) {
      return got == 0 ? done : -1;
    }
    if (!writeAll(to, buffer.first(static_cast<std::size_t>(got)))) {
      return -1;
    }
    done += got;
  }
}

bool syncFolderOf(const std::filesystem::path& path) {
  const Descriptor folder(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder.valid() && ::fsync(folder.get()) == 0;
}

void shiftChunk(std::span<std::uint8_t> chunk) { shiftBytes(chunk, ShiftDirection::Encrypt, 3); }

void addToChunk(std::span<std::uint8_t> chunk, std::uint8_t amount) {
  shiftBytes(chunk, ShiftDirection::Encrypt, amount);
}

// What the counting fsync saw of the rewrite being timed, and the pages of
// each descriptor it synced, as last looked at.
InPlaceFigures seen;
std::map<int, std::int64_t> residentOf;

void lookAtPages(int descriptor) {
  const Clock::time_point start = Clock::now();
  residentOf[descriptor] = residentBytesOf(descriptor);
  std::int64_t all = 0;
  for (const auto& [open, bytes] : residentOf) {
    all += bytes;
  }
  seen.residentPeak = std::max(seen.residentPeak, all);
  seen.probeSeconds += secondsSince(start);
}

// Looked at before the sync, and after it, when the next step's read-ahead
// has come in and the pages synced are not yet given back.
int countedFsync(int descriptor) {
  ++seen.syncs;
  lookAtPages(descriptor);
  const int synced = posix::realSystemCalls().fsync(descriptor);
  lookAtPages(descriptor);
  return synced;
}

// Reads the whole file past the page cache; its size, or -1.
std::int64_t readDirectly(const std::filesystem::path& path, std::span<std::uint8_t> buffer) {
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC));
  if (!file.valid()) {
    return -1;
  }
  std::int64_t done = 0;
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
    if (got <= 0) {
      return got == 0 ? done : -1;
    }
    done += got;
  }
}

// Writes size bytes past the page cache and makes them durable. The size is
// a whole number of pages, as every size the benchmark takes is.
bool writeDirectly(const std::filesystem::path& path, std::int64_t size,
                   std::span<const std::uint8_t> buffer) {
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_DIRECT | O_CLOEXEC, 0600));
  bool done = file.valid();
  for (std::int64_t left = size; done && left > 0;) {
    const auto part = static_cast<std::size_t>(std::min<std::int64_t>(left, std::ssize(buffer)));
    done = writeAll(file.get(), buffer.first(part));
    left -= static_cast<std::int64_t>(part);
  }
  done = done && ::fsync(file.get()) == 0;
  return file.close() && done && syncFolderOf(path);
}

}  // namespace

bool makeFileOnDisk(const std::filesystem::path& path, std::uint64_t size) {
  // No bigger than the file, so that making many small ones stays quick.
  const ChunkBuffer buffer(
      static_cast<std::size_t>(std::clamp<std::uint64_t>(size, 1, kBenchChunk)));
  for (std::size_t i = 0; i < buffer.span().size(); ++i) {
    buffer.span()[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  }
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  bool done = file.valid();
  for (std::uint64_t left = size; done && left > 0;) {
    const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.span().size()));
    done = writeAll(file.get(), buffer.span().first(part));
    left -= part;
  }
  done = done && ::fsync(file.get()) == 0;
  return file.close() && done;
}

void settle(const std::filesystem::path& file) {
  ::sync();
  const Descriptor open(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (open.valid()) {
    static_cast<void>(::posix_fadvise(open.get(), 0, 0, POSIX_FADV_DONTNEED));
  }
}

bool copyDurably(const std::filesystem::path& source, const std::filesystem::path& copy) {
  const ChunkBuffer buffer(kBenchChunk);
  const std::filesystem::path temp = copy.parent_path() / ("." + copy.filename().string() + ".tmp");
  const Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  Descriptor to(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  bool done = from.valid() && to.valid() && copyAll(from.get(), to.get(), buffer.span()) >= 0;
  done = done && ::fsync(to.get()) == 0;
  done = to.close() && done;
  return done && ::rename(temp.c_str(), copy.c_str()) == 0 && syncFolderOf(copy);
}

bool rewriteLikeTheCommand(const std::filesystem::path& file, posix::Writeback writeback,
                           std::size_t chunkSize) {
  posix::PosixFileLayer layer({.writeback = writeback, .journalFolder = {}});
  return files::rewriteInChunks(layer, file, &shiftChunk, {}, chunkSize) == RewriteStatus::Done;
}

bool rewriteInPlaceLikeTheCommand(const std::filesystem::path& file,
                                  const std::filesystem::path& journals, std::size_t chunkSize,
                                  InPlaceFigures& figures) {
  const std::filesystem::path alias = file.parent_path() / ("also-" + file.filename().string());
  std::error_code failed;
  std::filesystem::create_hard_link(file, alias, failed);
  if (failed) {
    return false;
  }
  posix::SystemCalls counting = posix::realSystemCalls();
  counting.fsync = &countedFsync;
  seen = {};
  residentOf.clear();
  bool done = false;
  {
    const posix::ScopedSystemCalls scoped(counting);
    posix::PosixFileLayer layer(
        {.writeback = posix::Writeback::Windowed, .journalFolder = journals});
    done = files::rewriteInChunks(layer, file, ChunkTransform::addition(3, &addToChunk), {},
                                  chunkSize) == RewriteStatus::Done;
  }
  figures = seen;
  std::filesystem::remove(alias, failed);
  return done;
}

std::size_t FileTree::files() const {
  std::size_t count = 0;
  for (const auto& folder : folders) {
    count += folder.second.size();
  }
  return count;
}

std::optional<FileTree> makeFileTree(const std::filesystem::path& root, std::size_t folders,
                                     std::size_t perFolder, std::uint64_t size) {
  FileTree tree;
  std::error_code failed;
  for (std::size_t f = 0; f < folders; ++f) {
    const std::filesystem::path folder = root / ("folder-" + std::to_string(f));
    std::filesystem::create_directories(folder, failed);
    if (failed) {
      return std::nullopt;
    }
    std::vector<std::filesystem::path> files;
    for (std::size_t i = 0; i < perFolder; ++i) {
      files.push_back(folder / ("photo-" + std::to_string(i) + ".jpg"));
      if (!makeFileOnDisk(files.back(), size)) {
        return std::nullopt;
      }
    }
    tree.folders.emplace_back(folder, std::move(files));
  }
  ::sync();
  return tree;
}

void settleTree(const FileTree& tree) {
  ::sync();
  for (const auto& [folder, files] : tree.folders) {
    for (const std::filesystem::path& file : files) {
      const Descriptor open(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
      if (open.valid()) {
        static_cast<void>(::posix_fadvise(open.get(), 0, 0, POSIX_FADV_DONTNEED));
      }
    }
  }
}

bool copyTreeDurably(const FileTree& tree) {
  for (const auto& [folder, files] : tree.folders) {
    for (const std::filesystem::path& file : files) {
      if (!copyDurably(file, file)) {
        return false;
      }
    }
  }
  return true;
}

bool rewriteTreeLikeABatch(const FileTree& tree, const std::function<void(std::size_t)>& progress) {
  PosixFileServices services;
  std::vector<BatchFile> batch;
  std::vector<std::size_t> folderOf;
  std::vector<std::size_t> filesLeft;
  for (const auto& [folder, files] : tree.folders) {
    for (const std::filesystem::path& file : files) {
      const std::optional<FileStamp> stamp = services.stampOf(file);
      if (!stamp) {
        return false;
      }
      batch.push_back({file, *stamp});
      folderOf.push_back(filesLeft.size());
    }
    filesLeft.push_back(files.size());
  }
  const ChunkTransform transform = ChunkTransform::addition(3, &addToChunk);
  bool allDone = true;
  std::size_t done = 0;
  const RewriteStatus status = services.rewriteFiles(
      batch, transform, [](std::size_t, std::uint64_t) { return true; },
      [&](std::size_t index, const RewriteResult& result) {
        allDone = allDone && result.status == RewriteStatus::Done;
        const std::size_t folder = folderOf[index];
        if (--filesLeft[folder] == 0) {
          allDone = services.syncFolder(tree.folders[folder].first) && allDone;
        }
        ++done;
        if (progress) {
          progress(done);
        }
      });
  return status == RewriteStatus::Done && allDone && done == batch.size();
}

std::optional<DirectTimes> readAndWriteDirectly(const std::filesystem::path& source,
                                                const std::filesystem::path& scratch) {
  const ChunkBuffer buffer(kBenchChunk);
  DirectTimes times;
  const Clock::time_point readStart = Clock::now();
  const std::int64_t size = readDirectly(source, buffer.span());
  times.readSeconds = secondsSince(readStart);
  const Clock::time_point writeStart = Clock::now();
  if (size < 0 || !writeDirectly(scratch, size, buffer.span())) {
    return std::nullopt;
  }
  times.writeSeconds = secondsSince(writeStart);
  return times;
}

}  // namespace byteshift::bench
