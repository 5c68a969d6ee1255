#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <thread>

namespace byteshift::bench {

// The page cache's size (Cached in /proc/meminfo) in bytes; 0 if unknown.
std::int64_t cachedBytes();

// The bytes of the open file that sit in the page cache. Looked at through
// the descriptor itself, so that it breaks no lease on the file.
std::int64_t residentBytesOf(int descriptor);

// The bytes of the folder's files that sit in the page cache: the files
// named there and those this process holds open there, a nameless temp too.
std::int64_t residentBytesIn(const std::filesystem::path& folder);

// How much a run grew a figure, against what it was when the run began.
struct Growth {
  std::int64_t peak = 0;   // the most, sampled during the run
  std::int64_t after = 0;  // right after it
};

struct CacheGrowth {
  Growth system;  // the whole page cache: what other programs lose
  Growth files;   // the folder's files alone: the same without their noise
};

// Samples both figures on a thread of its own, every few milliseconds, from
// its construction until finish(). Without files, the folder's files are
// not looked at (their growth stays 0): opening a file that a command holds
// a write lease on would stop the command.
class CacheProbe {
 public:
  explicit CacheProbe(std::filesystem::path folder, bool files = true);
  ~CacheProbe();
  CacheProbe(const CacheProbe&) = delete;
  CacheProbe& operator=(const CacheProbe&) = delete;

  // Stops sampling and takes the figures as they are now.
  CacheGrowth finish();

 private:
  void sampleUntilFinished();

  std::int64_t filesIn() const;

  const std::filesystem::path folder_;
  const bool files_;
  const std::int64_t systemAtStart_;
  const std::int64_t filesAtStart_;
  std::atomic<std::int64_t> systemPeak_;
  std::atomic<std::int64_t> filesPeak_;
  std::atomic<bool> finished_{false};
  std::thread sampler_;
};

}  // namespace byteshift::bench
