#include "files/win32/extended_path_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "files/win32/file_services_win32.h"
#include "win32_test_files.h"

namespace byteshift::win32 {
namespace {

// A working directory of the test's own, so that relative rows know where
// they resolve.
constexpr const wchar_t* kWorkingFolder = L"C:\\windows";

std::wstring folders(std::size_t length) {
  std::wstring path;
  while (path.size() < length) {
    path += L"\\" + std::wstring(std::min<std::size_t>(100, length - path.size() - 1), L'd');
  }
  return path;
}

struct ExtendedCase {
  const char* name;
  std::wstring given;
  std::optional<std::wstring> extended;
};

void PrintTo(const ExtendedCase& row, std::ostream* out) { *out << row.name; }

class ExtendedPath : public ::testing::TestWithParam<ExtendedCase> {
 protected:
  void SetUp() override {
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, before_), 0u);
    ASSERT_NE(SetCurrentDirectoryW(kWorkingFolder), FALSE);
  }
  void TearDown() override { SetCurrentDirectoryW(before_); }

  FileCalls calls;

 private:
  wchar_t before_[MAX_PATH] = {};
};

TEST_P(ExtendedPath, IsTheWholePathInTheFormTheCallsTakePastMaxPath) {
  const std::optional<std::wstring> extended = extendedPath(calls, GetParam().given);
  EXPECT_EQ(extended, GetParam().extended);
  if (extended) {
    // What goes back to the user is the plain whole path.
    const std::wstring plain = withoutExtendedPrefix(*extended);
    EXPECT_FALSE(plain.starts_with(L"\\\\?\\")) << GetParam().name;
  }
}

// 4 characters of "\\?\" and 2 of "C:" leave the rest for the folders.
const std::wstring kDeep259 = L"C:" + folders(257);
const std::wstring kDeep300 = L"C:" + folders(298);
const std::wstring kDeep1000 = L"C:" + folders(998);
const std::wstring kDeep32000 = L"C:" + folders(31998);
const std::wstring kLongest = L"C:" + folders(kLongestExtendedPath - 6);
const std::wstring kTooLong = L"C:" + folders(kLongestExtendedPath - 5);

INSTANTIATE_TEST_SUITE_P(
    Paths, ExtendedPath,
    ::testing::Values(
        ExtendedCase{"Drive", L"C:\\数据\\照片.jpg", L"\\\\?\\C:\\数据\\照片.jpg"},
        ExtendedCase{"DriveRoot", L"D:\\", L"\\\\?\\D:\\"},
        ExtendedCase{"Relative", L"照片.jpg", L"\\\\?\\C:\\windows\\照片.jpg"},
        ExtendedCase{"RelativeWithDots", L"..\\a\\.\\b.txt", L"\\\\?\\C:\\a\\b.txt"},
        ExtendedCase{"DotAndDotDotParts", L"C:\\a\\b\\..\\.\\c\\..\\d.txt", L"\\\\?\\C:\\a\\d.txt"},
        ExtendedCase{"ForwardSlashes", L"C:/a//b/c.txt", L"\\\\?\\C:\\a\\b\\c.txt"},
        ExtendedCase{"TrailingDotsAndSpaces", L"C:\\a\\b.txt. .", L"\\\\?\\C:\\a\\b.txt"},
        ExtendedCase{"Share", L"\\\\server\\share\\a\\..\\b.txt",
                     L"\\\\?\\UNC\\server\\share\\b.txt"},
        ExtendedCase{"ShareWithSlashes", L"//server/share/b.txt",
                     L"\\\\?\\UNC\\server\\share\\b.txt"},
        // Windows takes these as written: no "." or ".." is resolved in them.
        ExtendedCase{"AlreadyExtended", L"\\\\?\\C:\\a\\..\\b.txt", L"\\\\?\\C:\\a\\..\\b.txt"},
        ExtendedCase{"AlreadyExtendedShare", L"\\\\?\\UNC\\s\\sh\\b.txt",
                     L"\\\\?\\UNC\\s\\sh\\b.txt"},
        ExtendedCase{"Characters259", kDeep259, L"\\\\?\\" + kDeep259},
        ExtendedCase{"Characters300", kDeep300, L"\\\\?\\" + kDeep300},
        ExtendedCase{"Characters1000", kDeep1000, L"\\\\?\\" + kDeep1000},
        ExtendedCase{"Characters32000", kDeep32000, L"\\\\?\\" + kDeep32000},
        ExtendedCase{"TheLongest", kLongest, L"\\\\?\\" + kLongest},
        ExtendedCase{"OneTooLong", kTooLong, std::nullopt},
        ExtendedCase{"Empty", L"", std::nullopt}),
    [](const ::testing::TestParamInfo<ExtendedCase>& row) { return row.param.name; });

TEST(ExtendedPathParts, FolderAndNameJoinWithOneSeparator) {
  EXPECT_EQ(folderOf(L"\\\\?\\C:\\a\\b.txt"), L"\\\\?\\C:\\a");
  EXPECT_EQ(folderOf(L"\\\\?\\C:\\b.txt"), L"\\\\?\\C:\\");
  EXPECT_EQ(folderOf(L"\\\\?\\UNC\\s\\sh\\b.txt"), L"\\\\?\\UNC\\s\\sh");
  EXPECT_EQ(inFolder(L"\\\\?\\C:\\", L"b.txt"), L"\\\\?\\C:\\b.txt");
  EXPECT_EQ(inFolder(L"\\\\?\\C:\\a", L"b.txt"), L"\\\\?\\C:\\a\\b.txt");
  EXPECT_EQ(withoutExtendedPrefix(L"\\\\?\\UNC\\s\\sh\\b.txt"), L"\\\\s\\sh\\b.txt");
  EXPECT_EQ(withoutExtendedPrefix(L"\\\\?\\C:\\b.txt"), L"C:\\b.txt");
  EXPECT_EQ(withoutExtendedPrefix(L"C:\\b.txt"), L"C:\\b.txt");
}

void addToBytes(std::span<std::uint8_t> bytes, std::uint8_t amount) {
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(byte + amount);
  }
}

// Real calls that note every path they are given.
class PathsSeenCalls final : public FileCalls {
 public:
  std::vector<std::wstring> seen;

  HANDLE createFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                    DWORD flags) override {
    seen.emplace_back(path);
    return FileCalls::createFile(path, access, share, disposition, flags);
  }
  BOOL getFreeSpace(const wchar_t* folder, ULARGE_INTEGER* available) override {
    seen.emplace_back(folder);
    return FileCalls::getFreeSpace(folder, available);
  }
  HANDLE findFirstFile(const wchar_t* pattern, WIN32_FIND_DATAW* found) override {
    seen.emplace_back(pattern);
    return FileCalls::findFirstFile(pattern, found);
  }
  HANDLE findFirstStream(const wchar_t* path, WIN32_FIND_STREAM_DATA* found) override {
    seen.emplace_back(path);
    return FileCalls::findFirstStream(path, found);
  }
  BOOL getFileSecurity(const wchar_t* path, SECURITY_INFORMATION wanted,
                       PSECURITY_DESCRIPTOR descriptor, DWORD size, DWORD* needed) override {
    seen.emplace_back(path);
    return FileCalls::getFileSecurity(path, wanted, descriptor, size, needed);
  }
  BOOL setFileSecurity(const wchar_t* path, SECURITY_INFORMATION given,
                       PSECURITY_DESCRIPTOR descriptor) override {
    seen.emplace_back(path);
    return FileCalls::setFileSecurity(path, given, descriptor);
  }
  BOOL moveFile(const wchar_t* from, const wchar_t* to, DWORD flags) override {
    seen.emplace_back(from);
    seen.emplace_back(to);
    return FileCalls::moveFile(from, to, flags);
  }
  BOOL deleteFile(const wchar_t* path) override {
    seen.emplace_back(path);
    return FileCalls::deleteFile(path);
  }
  BOOL createFolder(const wchar_t* path) override {
    seen.emplace_back(path);
    return FileCalls::createFolder(path);
  }
  BOOL getFileAttributes(const wchar_t* path, WIN32_FILE_ATTRIBUTE_DATA* attributes) override {
    seen.emplace_back(path);
    return FileCalls::getFileAttributes(path, attributes);
  }
};

// Each file service, on a path given relative to the working directory: the
// rewrite (through a temp, and in place behind a journal), the settings
// file's write and read, the regular-file test.
TEST(ExtendedPathUse, EveryPathTheFileServicesGiveTheCallsIsWholeAndExtended) {
  testing::ScratchFolder folder;
  testing::ScratchFolder journals;
  wchar_t before[MAX_PATH] = {};
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, before), 0u);
  ASSERT_NE(SetCurrentDirectoryW(folder.path().c_str()), FALSE);
  testing::putFile(folder / L"a.bin", Bytes(5000, 1));
  testing::putFile(folder / L"linked.bin", Bytes(5000, 2));
  ASSERT_NE(
      CreateHardLinkW((folder / L"other name").c_str(), (folder / L"linked.bin").c_str(), nullptr),
      FALSE);
  PathsSeenCalls calls;
  {
    Win32FileServices files(calls, 4096, {journals.path()});
    // One that can be undone, so that the linked file is rewritten in place.
    const ChunkTransform shift = ChunkTransform::addition(1, &addToBytes);
    EXPECT_EQ(files.rewriteInChunks(L"a.bin", shift, {}), RewriteStatus::Done);
    EXPECT_EQ(files.rewriteInChunks(L".\\sub\\..\\linked.bin", shift, {}), RewriteStatus::Done);
    const std::uint8_t setting[] = {'x'};
    EXPECT_TRUE(files.writeWholeFile(L"配置.ini", setting));
    EXPECT_EQ(files.readWholeFile(L"配置.ini").status, ReadStatus::Complete);
    EXPECT_TRUE(files.isRegularFile(L"a.bin"));
  }
  SetCurrentDirectoryW(before);
  EXPECT_EQ(testing::fileBytes(folder / L"other name"), Bytes(5000, 3));
  ASSERT_FALSE(calls.seen.empty());
  const std::wstring whole = L"\\\\?\\" + folder.path().wstring();
  const std::wstring journalFolder = L"\\\\?\\" + journals.path().wstring();
  for (const std::wstring& path : calls.seen) {
    EXPECT_TRUE(path.starts_with(whole) || path.starts_with(journalFolder)) << path.size();
  }
}

}  // namespace
}  // namespace byteshift::win32
