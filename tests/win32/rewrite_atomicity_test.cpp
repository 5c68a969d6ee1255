#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "files/win32/file_services_win32.h"
#include "files/win32/unique_handle.h"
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

// Wine's ReplaceFileW deletes the target before moving the new file in; the
// single rename used instead must never leave the path without a file.
TEST(RewriteAtomicity, AWatcherNeverSeesTheFileMissingOrHalfWritten) {
  const ScratchFolder folder;
  const std::filesystem::path target = folder / L"watched.bin";
  const Bytes first(7, 'a');
  const Bytes second(13, 'b');
  testing::putFile(target, first);

  std::atomic<bool> writing{true};
  Sightings seen;
  std::thread watcher([&] {
    while (writing.load()) {
      bool missing = false;
      const Bytes bytes = readShared(target, missing);
      seen.missing += missing ? 1 : 0;
      if (bytes == first || bytes == second) {
        ++seen.whole;
      } else if (!missing && !bytes.empty()) {
        ++seen.torn;
      }
      Sleep(1);  // leaves the writer room to rename
    }
  });
  Win32FileServices files;
  int written = 0;
  for (int round = 0; round < 50; ++round) {
    written += files.writeWholeFile(target, round % 2 == 0 ? second : first) ? 1 : 0;
  }
  writing.store(false);
  watcher.join();

  EXPECT_GT(written, 0);
  EXPECT_GT(seen.whole, 0);
  EXPECT_EQ(seen.missing, 0);
  EXPECT_EQ(seen.torn, 0);
}

}  // namespace
}  // namespace byteshift::win32
