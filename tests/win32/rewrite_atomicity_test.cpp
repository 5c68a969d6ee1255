#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "files/win32/file_services_win32.h"
#include "files/win32/unique_handle.h"
#include "transform/byte_shift.h"
#include "win32_test_files.h"

namespace byteshift::win32 {
namespace {

using testing::ScratchFolder;

// What another program sees of the target while it is being rewritten.
struct Sightings {
  int missing = 0;
  int torn = 0;
  int whole = 0;
};

Bytes readShared(const std::filesystem::path& path, bool& missing) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  missing = !file.valid() && GetLastError() == ERROR_FILE_NOT_FOUND;
  Bytes bytes(64);
  DWORD got = 0;
  if (!file.valid() || ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got,
                                nullptr) == FALSE) {
    return {};
  }
  bytes.resize(got);
  return bytes;
}

const Bytes kFirst(13, 'a');
const Bytes kSecond(13, 'b');

// Turns the file from kFirst into kSecond on even rounds and back on odd ones.
using Replace = std::function<bool(FileServices&, const std::filesystem::path&, int round)>;

struct ReplaceCase {
  const char* name;
  Replace replace;
};

bool writeWhole(FileServices& files, const std::filesystem::path& path, int round) {
  return files.writeWholeFile(path, round % 2 == 0 ? kSecond : kFirst);
}

bool rewriteByOne(FileServices& files, const std::filesystem::path& path, int round) {
  const ShiftDirection direction =
      round % 2 == 0 ? ShiftDirection::Encrypt : ShiftDirection::Decrypt;
  return files.rewriteInChunks(
             path, [&](std::span<std::uint8_t> chunk) { shiftBytes(chunk, direction, 1); }, {}) ==
         RewriteStatus::Done;
}

class RewriteAtomicity : public ::testing::TestWithParam<ReplaceCase> {};

// Wine's ReplaceFileW deletes the target before moving the new file in; the
// single rename used instead must never leave the path without a file.
TEST_P(RewriteAtomicity, AWatcherNeverSeesTheFileMissingOrHalfWritten) {
  const ScratchFolder folder;
  const std::filesystem::path target = folder / L"watched.bin";
  testing::putFile(target, kFirst);

  std::atomic<bool> writing{true};
  Sightings seen;
  std::thread watcher([&] {
    while (writing.load()) {
      bool missing = false;
      const Bytes bytes = readShared(target, missing);
      seen.missing += missing ? 1 : 0;
      if (bytes == kFirst || bytes == kSecond) {
        ++seen.whole;
      } else if (!missing && !bytes.empty()) {
        ++seen.torn;
      }
      Sleep(1);  // leaves the writer room to rename
    }
  });
  Win32FileServices files;
  int replaced = 0;
  for (int round = 0; round < 50; ++round) {
    // A round the watcher's read keeps out leaves the file as it was.
    replaced += GetParam().replace(files, target, replaced) ? 1 : 0;
  }
  writing.store(false);
  watcher.join();

  EXPECT_GT(replaced, 0);
  EXPECT_GT(seen.whole, 0);
  EXPECT_EQ(seen.missing, 0);
  EXPECT_EQ(seen.torn, 0);
}

INSTANTIATE_TEST_SUITE_P(Replaces, RewriteAtomicity,
                         ::testing::Values(ReplaceCase{"WholeFileWrite", writeWhole},
                                           ReplaceCase{"StreamingRewrite", rewriteByOne}),
                         [](const ::testing::TestParamInfo<ReplaceCase>& row) {
                           return row.param.name;
                         });

}  // namespace
}  // namespace byteshift::win32
