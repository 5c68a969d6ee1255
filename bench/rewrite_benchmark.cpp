#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/chunk_buffer.h"
#include "files/posix/file_layer_posix.h"
#include "files/rewrite_engine.h"
#include "transform/byte_shift.h"

namespace {

using byteshift::ChunkBuffer;

constexpr std::size_t kFileSize = std::size_t{1} << 30;
constexpr std::size_t kCopyChunk = std::size_t{4} << 20;

// BYTESHIFT_BENCH_DIR, or the temp folder.
std::filesystem::path benchFolder() {
  const char* chosen = std::getenv("BYTESHIFT_BENCH_DIR");
  return chosen != nullptr ? std::filesystem::path(chosen) : std::filesystem::temp_directory_path();
}

// One file of 1 GiB, made once, read once so that it sits in the page cache,
// and removed at exit.
class BenchFile {
 public:
  static const BenchFile& get() {
    static const BenchFile file;
    return file;
  }

  std::filesystem::path folder;
  std::filesystem::path path;
  std::filesystem::path copy;

 private:
  BenchFile() {
    std::string pattern = (benchFolder() / "byteshift-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    folder = pattern;
    path = folder / "video.bin";
    copy = folder / "copy.bin";
    std::printf("bench folder: %s\n", folder.c_str());
    const ChunkBuffer buffer(kCopyChunk);
    for (std::size_t i = 0; i < kCopyChunk; ++i) {
      buffer.span()[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    }
    std::ofstream out(path, std::ios::binary);
    for (std::size_t done = 0; done < kFileSize; done += kCopyChunk) {
      out.write(reinterpret_cast<const char*>(buffer.span().data()),
                static_cast<std::streamsize>(kCopyChunk));
    }
    out.close();
    std::ifstream in(path, std::ios::binary);
    for (std::size_t done = 0; done < kFileSize; done += kCopyChunk) {
      in.read(reinterpret_cast<char*>(buffer.span().data()),
              static_cast<std::streamsize>(kCopyChunk));
    }
  }

 public:
  ~BenchFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

void shiftChunk(std::span<std::uint8_t> chunk) {
  byteshift::shiftBytes(chunk, byteshift::ShiftDirection::Encrypt, 3);
}

// The command's rewrite with a chosen chunk size and writeback.
void BM_Rewrite1GiB(benchmark::State& state) {
  const BenchFile& file = BenchFile::get();
  const auto chunkSize = static_cast<std::size_t>(state.range(0)) << 20;
  // 0: at the sync, 1: early, 2: windowed.
  byteshift::posix::PosixFileLayer layer(
      {.writeback = static_cast<byteshift::posix::Writeback>(state.range(1))});
  for (auto _ : state) {
    if (byteshift::files::rewriteInChunks(layer, file.path, &shiftChunk, {}, chunkSize) !=
        byteshift::RewriteStatus::Done) {
      state.SkipWithError("the rewrite failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFileSize));
}
BENCHMARK(BM_Rewrite1GiB)
    ->ArgNames({"chunk_MiB", "writeback"})
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1, 2}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

bool copyDurably(const BenchFile& file, const ChunkBuffer& buffer) {
  const std::filesystem::path temp = file.folder / ".copy.bin.tmp";
  const int source = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
  const int target = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool done = source >= 0 && target >= 0;
  for (ssize_t got = 1; done && got > 0;) {
    got = ::read(source, buffer.span().data(), buffer.span().size());
    done = got >= 0 && ::write(target, buffer.span().data(), static_cast<std::size_t>(got)) == got;
  }
  done = done && ::fsync(target) == 0;
  if (source >= 0) {
    ::close(source);
  }
  if (target >= 0) {
    done = ::close(target) == 0 && done;
  }
  return done && ::rename(temp.c_str(), file.copy.c_str()) == 0;
}

// The baseline: what `dd conv=fsync` and `mv` do, through the same calls.
void BM_DurableCopy1GiB(benchmark::State& state) {
  const BenchFile& file = BenchFile::get();
  const ChunkBuffer buffer(kCopyChunk);
  for (auto _ : state) {
    if (!copyDurably(file, buffer)) {
      state.SkipWithError("the copy failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFileSize));
}
BENCHMARK(BM_DurableCopy1GiB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A field of /proc/self/status in KiB, or -1.
long statusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) {
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
  }
  return -1;
}

// The peak resident memory the rewrite of 1 GiB adds to the process.
void BM_RewritePeakRss(benchmark::State& state) {
  const BenchFile& file = BenchFile::get();
  byteshift::posix::PosixFileLayer layer;
  double aboveIdleMiB = 0;
  for (auto _ : state) {
    // Writing 5 resets the peak (VmHWM) to the present size.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long idle = statusKiB("VmRSS");
    if (byteshift::files::rewriteInChunks(layer, file.path, &shiftChunk, {}) !=
        byteshift::RewriteStatus::Done) {
      state.SkipWithError("the rewrite failed");
      return;
    }
    aboveIdleMiB = static_cast<double>(statusKiB("VmHWM") - idle) / 1024.0;
  }
  state.counters["peak_rss_above_idle_MiB"] = aboveIdleMiB;
}
BENCHMARK(BM_RewritePeakRss)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
