// A rewrite in place killed half way, in a process of its own, and what
// happens next: another program saves the file anew, at the same size, in
// place or by a rename, and its save is kept; a command through the file's
// other name, in another folder, first puts the file back, then does its own
// work, and no later command undoes that.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "in_place_fixture.h"
#include "rewrite_fixture.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using testing::InPlaceTest;
using testing::readFileBytes;
using testing::shiftedByThree;
using testing::writeFileBytes;

using AfterAKill = InPlaceTest;

// Another program's save, of the same size, unlike what the steps wrote.
const Bytes kTheirSave(3 * 4096 + 100, 0x5a);

TEST_F(AfterAKill, ASameSizeSaveInPlaceIsKeptAndItsJournalRemoved) {
  killHalfWay();
  writeFileBytes(path, kTheirSave, 0640);
  ASSERT_EQ(inodeOf(path), inode);
  ASSERT_EQ(rewrite(other), RewriteStatus::Done);
  expectEveryNameHolds(kTheirSave);
  EXPECT_TRUE(journalNames().empty());
}

// The rename gives one name a file of its own; the other two keep the file
// the journal speaks of, and a command through either of them puts it back.
TEST_F(AfterAKill, ASameSizeSaveByRenameIsKeptAndTheOtherNamesArePutBack) {
  killHalfWay();
  const Bytes mixed = readFileBytes(path);
  writeFileBytes(folder / "their.tmp", kTheirSave, 0640);
  std::filesystem::rename(folder / "their.tmp", path);
  ASSERT_NE(inodeOf(path), inode);

  ASSERT_EQ(rewrite(other), RewriteStatus::Done);
  EXPECT_EQ(readFileBytes(path), kTheirSave);
  EXPECT_EQ(readFileBytes(folder / "also.jpg"), mixed);
  EXPECT_EQ(journalNames().size(), 1u) << "the journal can still put the other names back";

  ASSERT_EQ(rewrite(folder / "album" / "elsewhere.jpg"), RewriteStatus::Done);
  EXPECT_EQ(readFileBytes(path), kTheirSave);
  for (const char* name : {"also.jpg", "album/elsewhere.jpg"}) {
    EXPECT_EQ(readFileBytes(folder / name), shiftedByThree(original)) << name;
  }
  EXPECT_EQ(inodeOf(folder / "also.jpg"), inode);
  EXPECT_EQ(std::filesystem::hard_link_count(folder / "also.jpg"), 2u);
  EXPECT_TRUE(journalNames().empty());
}

TEST_F(AfterAKill, TheOtherNameFinishesTheUndoThenSucceedsAndNoLaterCommandUndoesIt) {
  killHalfWay();
  ASSERT_EQ(rewrite(folder / "album" / "elsewhere.jpg"), RewriteStatus::Done);
  expectEveryNameHolds(shiftedByThree(original));
  EXPECT_TRUE(journalNames().empty());

  ASSERT_EQ(rewrite(other), RewriteStatus::Done);
  expectEveryNameHolds(shiftedByThree(original));
  ASSERT_EQ(rewrite(path), RewriteStatus::Done);
  expectEveryNameHolds(shiftedByThree(shiftedByThree(original)));
  EXPECT_TRUE(journalNames().empty());
}

}  // namespace
}  // namespace byteshift
