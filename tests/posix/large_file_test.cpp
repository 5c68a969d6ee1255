#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/posix/file_descriptor.h"
#include "rewrite_fixture.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using testing::ChunkedRewriteTest;
using testing::entryNames;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
// Past every 32-bit limit, signed and unsigned, and not a whole chunk.
constexpr std::uint64_t kSize = 4 * kGiB + 3 * testing::kChunk / 2 + 7;
// Room for the shifted copy, which is not sparse, and some to spare.
constexpr std::uint64_t kSpaceNeeded = kSize + kGiB;

// The bytes around each limit, and the first and the last.
const std::vector<std::uint64_t> kOffsets = {
    0,        2 * kGiB - 2, 2 * kGiB - 1, 2 * kGiB, 2 * kGiB + 1, 4 * kGiB - 2, 4 * kGiB - 1,
    4 * kGiB, 4 * kGiB + 1, kSize - 1,
};

std::uint8_t markAt(std::uint64_t offset) { return static_cast<std::uint8_t>(offset * 37 + 11); }

class LargeFileTest : public ChunkedRewriteTest {
 protected:
  // A sparse file, all zeros but a mark at each offset.
  void makeSparseFile() {
    const posix::FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    ASSERT_TRUE(file.valid());
    ASSERT_EQ(::ftruncate(file.get(), static_cast<off_t>(kSize)), 0);
    for (const std::uint64_t offset : kOffsets) {
      const std::uint8_t mark = markAt(offset);
      ASSERT_EQ(::pwrite(file.get(), &mark, 1, static_cast<off_t>(offset)), 1);
    }
  }

  std::uint8_t byteAt(std::uint64_t offset) {
    const posix::FileDescriptor file(::open(path.c_str(), O_RDONLY));
    std::uint8_t byte = 0;
    EXPECT_EQ(::pread(file.get(), &byte, 1, static_cast<off_t>(offset)), 1);
    return byte;
  }
};

TEST_F(LargeFileTest, FileOverFourGiBIsShiftedThroughout) {
#ifdef BYTESHIFT_SANITIZED_BUILD
  GTEST_SKIP() << "skipped in the sanitizer build, where shifting 4 GiB takes minutes";
#endif
  struct statvfs space {};
  ASSERT_EQ(::statvfs(folder.c_str(), &space), 0);
  const std::uint64_t available = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
  if (available < kSpaceNeeded) {
    GTEST_SKIP() << "skipped: the shifted copy needs " << kSpaceNeeded / kGiB + 1 << " GiB in "
                 << folder.parent_path() << ", which has " << available / kGiB << " GiB free";
  }
  makeSparseFile();
  ASSERT_EQ(rewrite(), RewriteStatus::Done);

  EXPECT_EQ(std::filesystem::file_size(path), kSize);
  for (const std::uint64_t offset : kOffsets) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    EXPECT_EQ(byteAt(offset), static_cast<std::uint8_t>(markAt(offset) + testing::kShift));
  }
  // The holes are read as zeros and shifted like any other byte.
  EXPECT_EQ(byteAt(3 * kGiB), testing::kShift);
  EXPECT_EQ(byteAt(kSize - 2), testing::kShift);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), kSize);
  EXPECT_EQ(totals.back(), kSize);
  EXPECT_EQ(entryNames(folder), std::vector<std::string>{"photo.jpg"});
}

}  // namespace
}  // namespace byteshift
