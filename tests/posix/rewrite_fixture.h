#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/file_services.h"
#include "files/posix/file_services_posix.h"
#include "files/rewrite_engine.h"
#include "temp_folder.h"
#include "transform/byte_shift.h"

namespace byteshift::testing {

// The chunk the rewrite moves files in.
inline constexpr std::size_t kChunk = files::kChunkSize;

inline constexpr std::uint8_t kShift = 3;

inline void addThree(std::span<std::uint8_t> chunk) {
  shiftBytes(chunk, ShiftDirection::Encrypt, kShift);
}

// The same as an addition, which a rewrite in place needs.
inline const ChunkTransform kAddThree =
    ChunkTransform::addition(kShift, [](std::span<std::uint8_t> chunk, std::uint8_t amount) {
      shiftBytes(chunk, ShiftDirection::Encrypt, amount);
    });

inline Bytes shiftedByThree(Bytes bytes) {
  addThree(bytes);
  return bytes;
}

// A folder with a file in it, last saved a while ago, so that any later save
// shows in its modification time.
class ChunkedRewriteTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    path = folder / "photo.jpg";
  }

  void putFile(const Bytes& bytes, mode_t mode = 0644) {
    writeFileBytes(path, bytes, mode);
    const struct timespec times[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  RewriteStatus rewrite(const std::filesystem::path& target) {
    return files.rewriteInChunks(target, &addThree,
                                 [this](std::uint64_t done, std::uint64_t total) {
                                   reports.push_back(done);
                                   totals.push_back(total);
                                   return true;
                                 });
  }

  RewriteStatus rewrite() { return rewrite(path); }

  // The rename path's own calls alone: its journal folder is never made,
  // since these files have one name and room for a copy.
  PosixFileServices files{{.writeback = posix::Writeback::Windowed,
                           .journalFolder = std::filesystem::temp_directory_path() /
                                            "byteshift-rename-path-tests-make-no-journals"}};
  std::filesystem::path path;
  std::vector<std::uint64_t> reports;
  std::vector<std::uint64_t> totals;
};

}  // namespace byteshift::testing
