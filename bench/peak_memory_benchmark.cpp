#include <benchmark/benchmark.h>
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
constexpr std::size_t kWriteChunk = std::size_t{4} << 20;

// BYTESHIFT_BENCH_DIR, or the temp folder.
std::filesystem::path benchFolder() {
  const char* chosen = std::getenv("BYTESHIFT_BENCH_DIR");
  return chosen != nullptr ? std::filesystem::path(chosen) : std::filesystem::temp_directory_path();
}

// One file of 1 GiB, made once, read once so that it sits in the page cache,
// and removed at exit. The times and the page cache are measured by
// byteshift_disk_benchmark (disk_benchmark.cpp).
class BenchFile {
 public:
  static const BenchFile& get() {
    static const BenchFile file;
    return file;
  }

  std::filesystem::path folder;
  std::filesystem::path path;

 private:
  BenchFile() {
    std::string pattern = (benchFolder() / "byteshift-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    folder = pattern;
    path = folder / "video.bin";
    std::printf("bench folder: %s\n", folder.c_str());
    const ChunkBuffer buffer(kWriteChunk);
    for (std::size_t i = 0; i < kWriteChunk; ++i) {
      buffer.span()[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    }
    std::ofstream out(path, std::ios::binary);
    for (std::size_t done = 0; done < kFileSize; done += kWriteChunk) {
      out.write(reinterpret_cast<const char*>(buffer.span().data()),
                static_cast<std::streamsize>(kWriteChunk));
    }
    out.close();
    std::ifstream in(path, std::ios::binary);
    for (std::size_t done = 0; done < kFileSize; done += kWriteChunk) {
      in.read(reinterpret_cast<char*>(buffer.span().data()),
              static_cast<std::streamsize>(kWriteChunk));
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
