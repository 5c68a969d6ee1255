#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "files/win32/file_services_win32.h"
#include "held_child.h"
#include "holding_file_calls.h"
#include "transform/byte_shift.h"
#include "win32_test_files.h"
#include "yes_batch_run.h"

namespace byteshift::win32 {
namespace {

using testing::encryptBatch;
using testing::fileBytes;
using testing::HoldingCalls;
using testing::kBatchChunkBytes;
using testing::namesIn;
using testing::putFile;
using testing::ScratchFolder;

// Kills spread evenly over the calls of a whole batch, its first and its
// last included.
constexpr std::size_t kKills = 14;

Bytes shiftedBy(Bytes bytes, std::uint8_t amount) {
  shiftBytes(bytes, ShiftDirection::Encrypt, amount);
  return bytes;
}

void addToBytes(std::span<std::uint8_t> bytes, std::uint8_t amount) {
  shiftBytes(bytes, ShiftDirection::Encrypt, amount);
}

// One run of the child's batch over folders, held before its file call
// numbered holdAt (0: not held).
class BatchChild : public testing::HeldChild {
 public:
  BatchChild(std::size_t holdAt, const std::filesystem::path& journals,
             const std::vector<std::filesystem::path>& folders)
      : HeldChild(L"byteshift_batch_kill_child.exe", L"byteshift-batch-kill",
                  [&](const std::wstring& event) {
                    std::wstring arguments = event + L" " + std::to_wstring(holdAt) + L" \"" +
                                             journals.wstring() + L"\"";
                    for (const std::filesystem::path& folder : folders) {
                      arguments += L" \"" + folder.wstring() + L"\"";
                    }
                    return arguments;
                  }) {}
};

// Two folders of three files each, one in a subfolder, of one to three of
// the batch's chunks.
class TwoFolders {
 public:
  TwoFolders() {
    std::filesystem::create_directories(root / L"相册" / L"旧");
    std::filesystem::create_directories(root / L"文档");
    const std::vector<std::pair<std::filesystem::path, std::size_t>> made{
        {root / L"相册" / L"a.jpg", 2 * kBatchChunkBytes + 77},
        {root / L"相册" / L"b.jpg", 1000},
        {root / L"相册" / L"旧" / L"c.jpg", kBatchChunkBytes},
        {root / L"文档" / L"d.txt", 3 * kBatchChunkBytes - 1},
        {root / L"文档" / L"e.txt", 1},
        {root / L"文档" / L"f.txt", kBatchChunkBytes + 5}};
    for (const auto& [path, size] : made) {
      order.push_back(path);
      Bytes bytes(size);
      for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + path.filename().wstring()[0]);
      }
      putFile(path, bytes);
      current[path] = bytes;
    }
  }

  std::vector<std::filesystem::path> items() const { return {root / L"相册", root / L"文档"}; }

  // Each file wholly its old or its new self, the new ones those the batch
  // takes first; how many are new.
  std::size_t expectWholeAndCountNew() {
    std::size_t rewritten = 0;
    for (const std::filesystem::path& path : order) {
      Bytes& bytes = current[path];
      const Bytes now = fileBytes(path);
      const bool isNew = now == shiftedBy(bytes, 3);
      EXPECT_TRUE(now == bytes || isNew) << path.string() << " is a mix of old and new";
      EXPECT_TRUE(!isNew || rewritten == static_cast<std::size_t>(&path - order.data()))
          << path.string() << " is new, a file the batch takes before it old";
      rewritten += isNew ? 1 : 0;
      bytes = now;
    }
    return rewritten;
  }

  bool tempsLeft() const {
    for (const std::filesystem::path& folder : folders()) {
      if (namesIn(folder) != namesOf(folder)) {
        return true;
      }
    }
    return false;
  }

  // The next command in each folder, on one of its files: it sweeps the
  // folder of what the dead batch left.
  void runNextCommandInEachFolder(const std::filesystem::path& journals) {
    for (const std::filesystem::path& folder : folders()) {
      const std::filesystem::path file = firstFileIn(folder);
      FileCalls calls;
      Win32FileServices files(calls, kBatchChunkBytes, {journals});
      ASSERT_EQ(files.rewriteInChunks(file, ChunkTransform::addition(1, &addToBytes), {}),
                RewriteStatus::Done);
      current[file] = shiftedBy(current[file], 1);
      ASSERT_EQ(fileBytes(file), current[file]);
      EXPECT_EQ(namesIn(folder), namesOf(folder)) << "a temp is left in " << folder.string();
    }
  }

  const ScratchFolder root;
  // The files in the order the batch takes them: a folder's own files, then
  // its subfolders'.
  std::vector<std::filesystem::path> order;
  std::map<std::filesystem::path, Bytes> current;

 private:
  // Every folder that holds files of the batch.
  std::set<std::filesystem::path> folders() const {
    std::set<std::filesystem::path> all;
    for (const auto& [path, bytes] : current) {
      all.insert(path.parent_path());
    }
    return all;
  }
  // What a folder holds: its files, and its subfolders.
  std::set<std::wstring> namesOf(const std::filesystem::path& folder) const {
    std::set<std::wstring> names;
    for (const auto& [path, bytes] : current) {
      for (std::filesystem::path at = path; at.has_parent_path() && at != root.path();
           at = at.parent_path()) {
        if (at.parent_path() == folder) {
          names.insert(at.filename().wstring());
        }
      }
    }
    return names;
  }
  std::filesystem::path firstFileIn(const std::filesystem::path& folder) const {
    for (const auto& [path, bytes] : current) {
      if (path.parent_path() == folder) {
        return path;
      }
    }
    return {};
  }
};

// The calls of a whole batch, made here as the child makes them.
unsigned long callsOfABatch(TwoFolders& tree, const std::filesystem::path& journals) {
  const std::filesystem::path started = std::filesystem::current_path();
  HoldingCalls counter(0, 0, nullptr, nullptr);
  Win32FileServices files(counter, kBatchChunkBytes, {journals});
  EXPECT_EQ(encryptBatch(files, tree.items()), std::vector<std::string>{"已加密 6 个文件。"});
  // The batch entered the first item's folder, which could not be removed.
  std::filesystem::current_path(started);
  EXPECT_EQ(tree.expectWholeAndCountNew(), 6u);
  return counter.calls();
}

// Killed at calls spread over a batch over two folders: every file is
// wholly old or wholly new, those before the kill new and the rest old,
// and the next command in each folder leaves nothing beside its files.
TEST(BatchKill, EveryFileIsWhollyOldOrNewAndTheNextCommandInEachFolderLeavesNoTemp) {
  TwoFolders tree;
  const ScratchFolder journals;
  const unsigned long total = callsOfABatch(tree, journals.path());
  ASSERT_GT(total, kKills);

  std::size_t partlyDone = 0;
  std::size_t withTemps = 0;
  for (std::size_t kill = 0; kill < kKills; ++kill) {
    const std::size_t holdAt = 1 + kill * (total - 1) / (kKills - 1);
    SCOPED_TRACE("killed before call " + std::to_string(holdAt) + " of " + std::to_string(total));
    const BatchChild child(holdAt, journals.path(), tree.items());
    ASSERT_TRUE(child.running());
    ASSERT_TRUE(child.held()) << "the child's batch made fewer calls than the counted one";
    child.kill();
    const std::size_t rewritten = tree.expectWholeAndCountNew();
    partlyDone += rewritten > 0 && rewritten < tree.current.size() ? 1u : 0u;
    withTemps += tree.tempsLeft() ? 1u : 0u;
    ASSERT_NO_FATAL_FAILURE(tree.runNextCommandInEachFolder(journals.path()));
    EXPECT_TRUE(namesIn(journals.path()).empty());
  }
  std::printf("%zu kills among %lu calls: %zu left the batch partly done, %zu left a temp\n",
              kKills, total, partlyDone, withTemps);
  EXPECT_GT(partlyDone, 0u) << "no kill fell between two files' renames";
  EXPECT_GT(withTemps, 0u) << "no kill left a temp for the next command to sweep";

  const BatchChild last(0, journals.path(), tree.items());
  ASSERT_TRUE(last.running());
  EXPECT_EQ(last.exitCode(), 0u);
  EXPECT_EQ(tree.expectWholeAndCountNew(), 6u);
  EXPECT_FALSE(tree.tempsLeft());
}

}  // namespace
}  // namespace byteshift::win32
