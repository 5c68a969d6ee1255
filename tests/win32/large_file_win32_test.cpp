#include <windows.h>

#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "files/win32/file_services_win32.h"
#include "files/win32/unique_handle.h"
#include "transform/byte_shift.h"
#include "win32_test_files.h"

namespace byteshift::win32 {
namespace {

using testing::namesIn;
using testing::ScratchFolder;

constexpr std::uint64_t k2GiB = std::uint64_t{1} << 31;
constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
// Past 4 GiB, and not a whole number of chunks.
constexpr std::uint64_t kSize = k4GiB + (std::uint64_t{3} << 20) + 5;
// Room for the shifted copy, which is not sparse, and some to spare.
constexpr std::uint64_t kRoomNeeded = kSize + (std::uint64_t{1} << 30);

// Bytes written across the 32-bit and 31-bit edges, and at both ends.
struct Marker {
  std::uint64_t offset;
  std::vector<std::uint8_t> bytes;
};

const std::vector<Marker> kMarkers{
    {0, {0x10, 0x11}},
    {k2GiB - 2, {0x20, 0x21, 0x22, 0x23}},
    {k4GiB - 2, {0x40, 0x41, 0x42, 0xff}},
    {kSize - 3, {0x50, 0x51, 0xfe}},
};
// Places the markers leave as zeros.
const std::vector<std::uint64_t> kHoles{2, k2GiB + 100, k4GiB + 100, kSize - 4};

bool seek(HANDLE file, std::uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != FALSE;
}

// A file of kSize bytes, sparse where the file system allows, with markers.
void makeSparseFile(const std::filesystem::path& path) {
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.valid());
  DWORD returned = 0;
  // Not every file system has sparse files; Wine's end-of-file move leaves a hole anyway.
  DeviceIoControl(file.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  ASSERT_TRUE(seek(file.get(), kSize));
  ASSERT_TRUE(SetEndOfFile(file.get()));
  for (const Marker& marker : kMarkers) {
    DWORD written = 0;
    ASSERT_TRUE(seek(file.get(), marker.offset));
    ASSERT_TRUE(WriteFile(file.get(), marker.bytes.data(), static_cast<DWORD>(marker.bytes.size()),
                          &written, nullptr));
  }
}

std::vector<std::uint8_t> bytesAt(HANDLE file, std::uint64_t offset, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  DWORD got = 0;
  if (!seek(file, offset) ||
      ReadFile(file, bytes.data(), static_cast<DWORD>(count), &got, nullptr) == FALSE) {
    return {};
  }
  bytes.resize(got);
  return bytes;
}

TEST(LargeFile, OverFourGiBIsShiftedAcrossTheOffsetEdges) {
  const ScratchFolder folder;
  ULARGE_INTEGER available{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(folder.path().c_str(), &available, nullptr, nullptr));
  if (available.QuadPart < kRoomNeeded) {
    GTEST_SKIP() << "needs " << (kRoomNeeded >> 20) << " MiB free beside the test file, has "
                 << (available.QuadPart >> 20) << " MiB";
  }
  const std::filesystem::path target = folder / L"large.bin";
  makeSparseFile(target);
  if (HasFatalFailure()) {
    return;
  }

  std::uint64_t lastDone = 0;
  std::uint64_t lastTotal = 0;
  const ChunkTransform shiftByOne = [](std::span<std::uint8_t> chunk) {
    shiftBytes(chunk, ShiftDirection::Encrypt, 1);
  };
  Win32FileServices files;
  ASSERT_EQ(files.rewriteInChunks(target, shiftByOne,
                                  [&](std::uint64_t done, std::uint64_t total) {
                                    lastDone = done;
                                    lastTotal = total;
                                    return true;
                                  }),
            RewriteStatus::Done);
  EXPECT_EQ(lastDone, kSize);
  EXPECT_EQ(lastTotal, kSize);
  EXPECT_EQ(namesIn(folder.path()), std::set<std::wstring>{L"large.bin"});

  const UniqueHandle file(CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.valid());
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(file.get(), &size));
  EXPECT_EQ(static_cast<std::uint64_t>(size.QuadPart), kSize);
  for (const Marker& marker : kMarkers) {
    std::vector<std::uint8_t> expected = marker.bytes;
    for (std::uint8_t& byte : expected) {
      byte = static_cast<std::uint8_t>(byte + 1);
    }
    EXPECT_EQ(bytesAt(file.get(), marker.offset, expected.size()), expected)
        << "at " << marker.offset;
  }
  for (const std::uint64_t hole : kHoles) {
    EXPECT_EQ(bytesAt(file.get(), hole, 1), std::vector<std::uint8_t>{1}) << "at " << hole;
  }
}

}  // namespace
}  // namespace byteshift::win32
