#include "commands/batch_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "memory_files.h"

namespace byteshift {
namespace {

using testing::MemoryFiles;
using Paths = std::vector<std::filesystem::path>;

#ifdef _WIN32
const std::filesystem::path kRoot = "C:/";
#else
const std::filesystem::path kRoot = "/";
#endif
const std::filesystem::path kProgram = kRoot / "app";
const std::filesystem::path kExe = kProgram / "byteshift.exe";
const std::filesystem::path kSettings = kProgram / "配置.ini";
const std::filesystem::path kData = kRoot / "data";
const std::filesystem::path kPhoto = kData / "photo.jpg";
const std::filesystem::path kNote = kData / "note.txt";
const std::filesystem::path kAlbum = kData / "album";
const std::filesystem::path kA = kAlbum / "a.jpg";
const std::filesystem::path kB = kAlbum / "b.jpg";
const std::filesystem::path kTrip = kAlbum / "trip";
const std::filesystem::path kTripC = kTrip / "c.jpg";
const std::filesystem::path kZoo = kAlbum / "zoo";
const std::filesystem::path kZooD = kZoo / "d.jpg";
const std::filesystem::path kEmpty = kAlbum / "empty";

// The data folder: photo.jpg (3 bytes) and note.txt (5), and album/ holding
// a.jpg (1), b.jpg (2), trip/c.jpg (4), zoo/d.jpg (6) and an empty folder;
// the program's folder holds the executable and its settings.
MemoryFiles tree() {
  MemoryFiles files;
  files.folders = {kProgram, kData, kAlbum, kTrip, kZoo, kEmpty};
  files.files[kPhoto] = Bytes(3, 0x41);
  files.files[kNote] = Bytes(5, 0x42);
  files.files[kA] = Bytes(1, 0x43);
  files.files[kB] = Bytes(2, 0x44);
  files.files[kTripC] = Bytes(4, 0x45);
  files.files[kZooD] = Bytes(6, 0x46);
  files.files[kExe] = Bytes(7, 0x4d);
  files.files[kSettings] = Bytes(8, 0x5b);
  files.program = kExe;
  return files;
}

struct BatchCase {
  std::string name;
  std::function<void(MemoryFiles&)> arrange;  // changes to the tree, if any
  Paths items;
  Paths expected;  // in this order
  bool holdsFolder;
  Paths unreadable = {};  // folders there that could not be read
};

void PrintTo(const BatchCase& row, std::ostream* out) { *out << row.name; }

class BatchListTest : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchListTest, ListsEachRegularFileOnceAndNothingElse) {
  const BatchCase& row = GetParam();
  MemoryFiles files = tree();
  if (row.arrange) {
    row.arrange(files);
  }
  const BatchList list = listBatch(files, row.items, {kExe, kSettings});

  Paths listed;
  std::uint64_t bytes = 0;
  for (const BatchFile& file : list.files) {
    listed.push_back(file.path);
    EXPECT_EQ(file.stamp, files.stampOf(file.path)) << file.path;
    bytes += files.stampOf(file.path).value_or(FileStamp{}).size;
  }
  EXPECT_EQ(listed, row.expected);
  EXPECT_EQ(list.totalBytes, bytes);
  EXPECT_EQ(list.holdsFolder, row.holdsFolder);
  EXPECT_EQ(list.unreadableFolders, row.unreadable);
  // Listing only looks.
  EXPECT_EQ(files.rewrites, 0);
  EXPECT_EQ(files.writes, 0);
  EXPECT_TRUE(files.enterRequests.empty());
}

const std::filesystem::path kLinkToPhoto = kData / "link to photo";
const std::filesystem::path kLinkToAlbum = kData / "link to album";
const std::filesystem::path kLoop = kTrip / "back up";
const std::filesystem::path kOut = kAlbum / "outside";

INSTANTIATE_TEST_SUITE_P(
    Items, BatchListTest,
    ::testing::Values(
        BatchCase{"OneFile", {}, {kPhoto}, {kPhoto}, false},
        BatchCase{"FilesInTheDropsOrder", {}, {kPhoto, kB, kNote}, {kPhoto, kB, kNote}, false},
        // A folder's own files first, then each subfolder's, all in name order.
        BatchCase{"AFolderWholeInNameOrder", {}, {kAlbum}, {kA, kB, kTripC, kZooD}, true},
        BatchCase{"AFolderAndAFile", {}, {kZoo, kNote}, {kZooD, kNote}, true},
        BatchCase{"AnEmptyFolder", {}, {kEmpty}, {}, true},
        BatchCase{"NothingAtAll", {}, {}, {}, false},
        BatchCase{"TheSameFileTwice", {}, {kPhoto, kPhoto}, {kPhoto}, false},
        BatchCase{"AFileAndItsFolder", {}, {kB, kAlbum}, {kB, kA, kTripC, kZooD}, true},
        BatchCase{
            "AFolderAndOneOfItsSubfolders", {}, {kAlbum, kTrip}, {kA, kB, kTripC, kZooD}, true},
        BatchCase{"TwoNamesOfOneFile",
                  [](MemoryFiles& files) { files.hardLinks[kAlbum / "z copy of a"] = kA; },
                  {kAlbum},
                  {kA, kB, kTripC, kZooD},
                  true}),
    [](const ::testing::TestParamInfo<BatchCase>& row) { return row.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Skipped, BatchListTest,
    ::testing::Values(
        BatchCase{"ALinkToAFileGivenAsAnItem",
                  [](MemoryFiles& files) { files.links[kLinkToPhoto] = kPhoto; },
                  {kLinkToPhoto, kNote},
                  {kNote},
                  false},
        BatchCase{"ALinkToAFolderGivenAsAnItem",
                  [](MemoryFiles& files) { files.links[kLinkToAlbum] = kAlbum; },
                  {kLinkToAlbum},
                  {},
                  false},
        BatchCase{"LinksInsideAFolderLoopingAndLeavingIt",
                  [](MemoryFiles& files) {
                    files.links[kLoop] = kAlbum;
                    files.links[kOut] = kPhoto;
                    files.links[kAlbum / "device"] = "";
                  },
                  {kAlbum},
                  {kA, kB, kTripC, kZooD},
                  true},
        BatchCase{"TheProgramsOwnFiles", {}, {kExe, kSettings, kNote}, {kNote}, false},
        BatchCase{"TheProgramsFolder", {}, {kProgram}, {}, true},
        // By what the file is, not by its name.
        BatchCase{"AnotherNameOfTheSettings",
                  [](MemoryFiles& files) { files.hardLinks[kAlbum / "settings"] = kSettings; },
                  {kAlbum},
                  {kA, kB, kTripC, kZooD},
                  true},
        BatchCase{"AnItemGone",
                  [](MemoryFiles& files) { files.files.erase(kPhoto); },
                  {kPhoto, kNote},
                  {kNote},
                  false},
        BatchCase{"AFolderGone",
                  [](MemoryFiles& files) { files.folders.erase(kZoo); },
                  {kZoo, kNote},
                  {kNote},
                  false},
        BatchCase{"AFileGoneOnceItsFolderWasListed",
                  [](MemoryFiles& files) { files.goneOnceListed.insert(kAlbum / "gone.jpg"); },
                  {kAlbum},
                  {kA, kB, kTripC, kZooD},
                  true},
        // What a dead command left beside its file, found in the folder or
        // dropped; a name that only comes near one is the user's.
        BatchCase{"OurTempsLeftBehind",
                  [](MemoryFiles& files) {
                    files.files[kAlbum / ".a.jpg.byteshift-0123456789.tmp"] = Bytes(1, 0x47);
                    files.files[kData / ".x.byteshift-abcdefghij.tmp"] = Bytes(1, 0x48);
                    files.files[kAlbum / ".b.jpg.byteshift-0123.tmp"] = Bytes(1, 0x49);
                  },
                  {kAlbum, kData / ".x.byteshift-abcdefghij.tmp"},
                  {kAlbum / ".b.jpg.byteshift-0123.tmp", kA, kB, kTripC, kZooD},
                  true},
        BatchCase{"ASubfolderThatCannotBeRead",
                  [](MemoryFiles& files) { files.unlistable.insert(kTrip); },
                  {kAlbum},
                  {kA, kB, kZooD},
                  true,
                  {kTrip}},
        BatchCase{"AFolderItemThatCannotBeRead",
                  [](MemoryFiles& files) { files.unlistable.insert(kAlbum); },
                  {kAlbum, kNote},
                  {kNote},
                  true,
                  {kAlbum}}),
    [](const ::testing::TestParamInfo<BatchCase>& row) { return row.param.name; });

// A chain of folders, each the only entry of the one before, ending in one
// file: deeper than any call stack could walk by recursion. Each folder is
// named by its depth alone, so that the paths stay short.
class ChainOfFolders : public MemoryFiles {
 public:
  static constexpr int kDepth = 1'000'000;

  std::optional<std::vector<FolderEntry>> listFolder(const std::filesystem::path& folder) override {
    const int depth = std::stoi(folder.filename().string());
    if (depth == kDepth) {
      return std::vector<FolderEntry>{{kLast, EntryKind::RegularFile}};
    }
    return std::vector<FolderEntry>{{kData / std::to_string(depth + 1), EntryKind::Folder}};
  }
  EntryKind entryKind(const std::filesystem::path& /*path*/) override { return EntryKind::Folder; }

  const std::filesystem::path kLast = kPhoto;
};

TEST(BatchListDepth, AMillionFoldersDeepIsWalkedToItsEnd) {
  ChainOfFolders files;
  files.files[kPhoto] = Bytes(9, 0x41);
  const BatchList list = listBatch(files, {kData / "0"}, {});
  ASSERT_EQ(list.files.size(), 1u);
  EXPECT_EQ(list.files.front().path, kPhoto);
  EXPECT_EQ(list.totalBytes, 9u);
}

}  // namespace
}  // namespace byteshift
