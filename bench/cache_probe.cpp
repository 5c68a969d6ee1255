#include "cache_probe.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace byteshift::bench {
namespace {

constexpr auto kSampleEvery = std::chrono::milliseconds(10);

// Each file once, however many names and descriptors lead to it.
class ResidentFiles {
 public:
  // flags: O_NOFOLLOW for a name in the folder; nothing for a descriptor's
  // link in /proc, which only opens by being followed.
  void add(const std::filesystem::path& path, int flags) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (descriptor < 0) {
      return;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && seen_.insert({status.st_dev, status.st_ino}).second) {
      bytes_ += residentBytesOf(descriptor);
    }
    ::close(descriptor);
  }

  std::int64_t bytes() const { return bytes_; }

 private:
  std::set<std::pair<dev_t, ino_t>> seen_;
  std::int64_t bytes_ = 0;
};

// A descriptor's file lies in the folder when its link names the folder,
// "(deleted)" or "#inode" of a nameless file included.
bool opensIn(const std::filesystem::path& link, const std::string& folder) {
  std::error_code error;
  const std::string target = std::filesystem::read_symlink(link, error).string();
  return !error && target.starts_with(folder + "/");
}

void raiseTo(std::atomic<std::int64_t>& peak, std::int64_t value) {
  std::int64_t seen = peak.load();
  while (value > seen && !peak.compare_exchange_weak(seen, value)) {
  }
}

}  // namespace

std::int64_t residentBytesOf(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
    return 0;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  void* const mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, descriptor, 0);
  if (mapped == MAP_FAILED) {
    return 0;
  }
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((size + page - 1) / page);
  std::int64_t bytes = 0;
  if (::mincore(mapped, size, resident.data()) == 0) {
    bytes = static_cast<std::int64_t>(page) *
            std::count_if(resident.begin(), resident.end(), [](unsigned char p) { return p & 1; });
  }
  ::munmap(mapped, size);
  return bytes;
}

std::int64_t cachedBytes() {
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);) {
    if (line.starts_with("Cached:")) {
      return std::stoll(line.substr(7)) * 1024;
    }
  }
  return 0;
}

std::int64_t residentBytesIn(const std::filesystem::path& folder) {
  ResidentFiles files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    files.add(entry.path(), O_NOFOLLOW);
  }
  const std::string prefix = folder.string();
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    if (opensIn(entry.path(), prefix)) {
      files.add(entry.path(), 0);
    }
  }
  return files.bytes();
}

CacheProbe::CacheProbe(std::filesystem::path folder, bool files)
    : folder_(std::move(folder)),
      files_(files),
      systemAtStart_(cachedBytes()),
      filesAtStart_(filesIn()),
      systemPeak_(systemAtStart_),
      filesPeak_(filesAtStart_),
      sampler_([this] { sampleUntilFinished(); }) {}

CacheProbe::~CacheProbe() {
  finished_ = true;
  if (sampler_.joinable()) {
    sampler_.join();
  }
}

void CacheProbe::sampleUntilFinished() {
  while (!finished_) {
    raiseTo(systemPeak_, cachedBytes());
    raiseTo(filesPeak_, filesIn());
    std::this_thread::sleep_for(kSampleEvery);
  }
}

std::int64_t CacheProbe::filesIn() const { return files_ ? residentBytesIn(folder_) : 0; }

CacheGrowth CacheProbe::finish() {
  finished_ = true;
  sampler_.join();
  const std::int64_t system = cachedBytes();
  const std::int64_t files = filesIn();
  raiseTo(systemPeak_, system);
  raiseTo(filesPeak_, files);
  return {{systemPeak_ - systemAtStart_, system - systemAtStart_},
          {filesPeak_ - filesAtStart_, files - filesAtStart_}};
}

}  // namespace byteshift::bench
