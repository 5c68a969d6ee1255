// Times the whole streaming rewrite of a large file against a durable copy
// made with the same calls in the same run, and the byte shift against
// memcpy. Prints medians and ratios.
//
//   byteshift_rewrite_benchmark [folder] [size in MiB, 1024] [runs, 5]
#include <windows.h>

#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/chunk_buffer.h"
#include "files/win32/file_services_win32.h"
#include "files/win32/unique_handle.h"
#include "transform/byte_shift.h"

namespace {

using byteshift::ChunkBuffer;
using byteshift::win32::UniqueHandle;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = std::size_t{1} << 20;

double secondsOf(const std::function<bool()>& work, bool& ok) {
  const auto start = Clock::now();
  ok = work() && ok;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::size_t peakWorkingSet() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) != FALSE
             ? counters.PeakWorkingSetSize
             : 0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

bool writeAll(HANDLE file, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (WriteFile(file, bytes, static_cast<DWORD>(std::min(size, kMiB * 64)), &written, nullptr) ==
            FALSE ||
        written == 0) {
      return false;
    }
    bytes += written;
    size -= written;
  }
  return true;
}

bool makeFile(const std::filesystem::path& path, std::uint64_t size) {
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  std::vector<std::uint8_t> block(kMiB);
  for (std::size_t i = 0; i < block.size(); ++i) {
    block[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
  }
  for (std::uint64_t done = 0; file.valid() && done < size; done += block.size()) {
    if (!writeAll(file.get(), block.data(),
                  static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - done)))) {
      return false;
    }
  }
  return file.valid();
}

// The baseline: what any durable save of the same bytes costs, made of the
// calls the rewrite makes. Read in chunks, write a temp file, flush, rename.
bool durableCopy(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::size_t chunk) {
  const std::filesystem::path temp = to.wstring() + L".tmp";
  const ChunkBuffer buffer(chunk);
  {
    const UniqueHandle source(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    UniqueHandle copy(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!source.valid() || !copy.valid() || !buffer.valid()) {
      return false;
    }
    for (;;) {
      DWORD got = 0;
      if (ReadFile(source.get(), buffer.span().data(), static_cast<DWORD>(chunk), &got, nullptr) ==
          FALSE) {
        return false;
      }
      if (got == 0) {
        break;
      }
      if (!writeAll(copy.get(), buffer.span().data(), got)) {
        return false;
      }
    }
    if (FlushFileBuffers(copy.get()) == FALSE || !copy.close()) {
      return false;
    }
  }
  return MoveFileExW(temp.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

void compareRewriteWithCopy(const std::filesystem::path& folder, std::uint64_t size, int runs) {
  const std::filesystem::path file = folder / L"byteshift-bench.bin";
  const std::filesystem::path copy = folder / L"byteshift-bench-copy.bin";
  if (!makeFile(file, size)) {
    std::printf("cannot make the %llu MiB test file in the folder\n",
                static_cast<unsigned long long>(size / kMiB));
    return;
  }
  const byteshift::ChunkTransform shift = [](std::span<std::uint8_t> bytes) {
    byteshift::shiftBytes(bytes, byteshift::ShiftDirection::Encrypt, 1);
  };
  bool ok = true;
  {
    // The first rewrite, before anything else of size has run, shows the peak memory.
    const std::size_t before = peakWorkingSet();
    byteshift::win32::Win32FileServices files;
    ok = files.rewriteInChunks(file, shift, {}) == byteshift::RewriteStatus::Done;
    std::printf("peak working set: %.1f MiB before the first rewrite of %llu MiB, %.1f MiB after\n",
                static_cast<double>(before) / kMiB, static_cast<unsigned long long>(size / kMiB),
                static_cast<double>(peakWorkingSet()) / kMiB);
  }
  ok = durableCopy(file, copy, 4 * kMiB) && ok;  // brings the file into the page cache
  std::printf("whole rewrite of %llu MiB against a durable copy, median of %d runs:\n",
              static_cast<unsigned long long>(size / kMiB), runs);
  for (const std::size_t chunk : {1 * kMiB, 2 * kMiB, 4 * kMiB, 8 * kMiB}) {
    byteshift::win32::FileCalls calls;
    byteshift::win32::Win32FileServices files(calls, chunk);
    std::vector<double> rewrites;
    std::vector<double> copies;
    for (int run = 0; run < runs; ++run) {
      copies.push_back(secondsOf([&] { return durableCopy(file, copy, chunk); }, ok));
      rewrites.push_back(secondsOf(
          [&] { return files.rewriteInChunks(file, shift, {}) == byteshift::RewriteStatus::Done; },
          ok));
    }
    const double rewrite = median(rewrites);
    const double baseline = median(copies);
    std::printf("  chunk %2zu MiB: rewrite %.3f s, copy %.3f s, ratio %.2f x\n", chunk / kMiB,
                rewrite, baseline, rewrite / baseline);
  }
  if (!ok) {
    std::printf("  (some runs failed; the figures are not to be trusted)\n");
  }
  DeleteFileW(file.c_str());
  DeleteFileW(copy.c_str());
}

// The shift over a chunk-sized buffer as the rewrite has it, page-aligned,
// against memcpy of the same bytes.
void compareKernelWithMemcpy(int runs) {
  constexpr std::size_t kBytes = 4 * kMiB;
  constexpr int kRepeats = 64;
  const ChunkBuffer source(kBytes);
  const ChunkBuffer target(kBytes);
  if (!source.valid() || !target.valid()) {
    return;
  }
  std::memset(source.span().data(), 0x5a, kBytes);
  std::memset(target.span().data(), 0, kBytes);
  bool ok = true;
  std::vector<double> shifts;
  std::vector<double> copies;
  for (int run = 0; run < runs * 4; ++run) {
    shifts.push_back(secondsOf(
        [&] {
          for (int i = 0; i < kRepeats; ++i) {
            byteshift::shiftBytes(source.span(), byteshift::ShiftDirection::Encrypt, 3);
          }
          return true;
        },
        ok));
    copies.push_back(secondsOf(
        [&] {
          for (int i = 0; i < kRepeats; ++i) {
            std::memcpy(target.span().data(), source.span().data(), kBytes);
            source.span()[0] = static_cast<std::uint8_t>(source.span()[0] ^ target.span()[1]);
          }
          return true;
        },
        ok));
  }
  const double gib = static_cast<double>(kBytes) * kRepeats / (1024.0 * 1024.0 * 1024.0);
  const double shift = gib / median(shifts);
  const double copy = gib / median(copies);
  std::printf("shift of a %zu MiB buffer: %.2f GiB/s, memcpy %.2f GiB/s, ratio %.2f x memcpy\n",
              kBytes / kMiB, shift, copy, shift / copy);
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::error_code ignored;
  const std::filesystem::path folder = count > 1 ? std::filesystem::path(arguments[1])
                                                 : std::filesystem::temp_directory_path(ignored);
  const std::uint64_t sizeMiB = count > 2 ? std::wcstoull(arguments[2], nullptr, 10) : 1024;
  const int runs = count > 3 ? static_cast<int>(std::wcstol(arguments[3], nullptr, 10)) : 5;
  LocalFree(arguments);
  if (sizeMiB == 0 || runs <= 0) {
    std::printf("usage: byteshift_rewrite_benchmark [folder] [size in MiB] [runs]\n");
    return 2;
  }
  compareRewriteWithCopy(folder, sizeMiB * kMiB, runs);
  compareKernelWithMemcpy(runs);
  return 0;
}
