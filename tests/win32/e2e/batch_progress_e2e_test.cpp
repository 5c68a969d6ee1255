#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "byteshift_fixture.h"
#include "held_rewrite.h"
#include "posted_drop.h"
#include "wide_text.h"
#include "window_probe.h"

// The program under test here is the held build (held_program_win32.cpp):
// a batch waits at a chosen call of a chosen file until the case lets it go.
namespace byteshift::e2e {
namespace {

using ::testing::Values;
using ::testing::WithParamInterface;

// Far beyond what these batches take; only a stuck program reaches it.
constexpr std::chrono::seconds kBatchLimit{120};

// A file of a few chunks, some bytes of its own: a hold after its first
// chunk is in its middle.
Bytes fewChunks(std::uint8_t seed) {
  Bytes bytes((std::size_t{9} << 20) + 5);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i % 251 + seed);
  }
  return bytes;
}

// Where a 取消 reaches the batch of three files.
struct BatchCancelCase {
  const char* name;
  const wchar_t* call;
  int occurrence;
  int file;  // the held file, from 1
  std::vector<std::wstring> linesAtTheHold;
  std::size_t doneBefore;  // the files rewritten before the 取消

  friend void PrintTo(const BatchCancelCase& row, std::ostream* out) { *out << row.name; }
};

class HeldBatch : public ByteshiftTest, public WithParamInterface<BatchCancelCase> {};

// The window names the file under way and counts the files; a 取消 leaves
// the file under way as it was, those before it done and the rest untouched,
// and the summary says how many were done.
TEST_P(HeldBatch, ShowsWhereItIsAndACancelStopsAtOnce) {
  const BatchCancelCase& row = GetParam();
  const std::vector<std::wstring> names{L"一.bin", L"二.bin", L"三.bin"};
  std::vector<std::filesystem::path> files;
  for (std::size_t file = 0; file < names.size(); ++file) {
    files.push_back(userFile(names[file], fewChunks(static_cast<std::uint8_t>(file))));
  }
  const HeldRewrite hold(row.call, row.occurrence, false, row.file);
  ASSERT_TRUE(hold.valid());
  startApp();
  waitForMainWindow();
  require(postDrop(appId(), mainWindow(), clientCentreOf(mainControl(kEncrypt.buttonId)), files),
          "could not post the drop");
  const HWND prompt = waitFor([&] { return findDialog(appId(), kEncrypt.promptTitle); });
  require(prompt != nullptr, "no prompt after the drop");
  answerPrompt(prompt, L"abc");
  ASSERT_TRUE(hold.reached()) << "the batch never reached its hold";
  const HWND progress =
      waitFor([&] { return findProgressWindow(appId(), kEncrypt.progressTitle); });
  ASSERT_NE(progress, nullptr) << "no progress window during the held batch";
  // The name line, the counter line, then the bar's title and the line under it.
  const auto firstLines = [&] {
    std::vector<std::wstring> lines = staticTextsOf(progress);
    lines.resize(std::min<std::size_t>(lines.size(), 2));
    return lines;
  };
  EXPECT_TRUE(waitFor([&] { return firstLines() == row.linesAtTheHold; }))
      << toUtf8(firstLines().empty() ? L"" : firstLines().front());

  const HWND cancel = GetDlgItem(progress, IDCANCEL);
  ASSERT_TRUE(postClick(cancel));
  EXPECT_TRUE(waitFor([&] { return IsWindowEnabled(cancel) == FALSE; }));
  hold.release();
  EXPECT_TRUE(waitFor([&] { return IsWindow(progress) == FALSE; }, kBatchLimit));
  const Notice notice = waitForNotice();
  EXPECT_EQ(toUtf8(notice.text),
            "已取消。取消前已加密 " + std::to_string(row.doneBefore) + " 个文件。");
  dismiss(notice);
  for (std::size_t file = 0; file < files.size(); ++file) {
    const Bytes original = fewChunks(static_cast<std::uint8_t>(file));
    EXPECT_EQ(readBytes(files[file]), file < row.doneBefore ? shiftedBy(original, 3) : original)
        << toUtf8(names[file]);
  }
  EXPECT_EQ(namesIn(userFolder()), (std::set<std::wstring>(names.begin(), names.end())));
}

INSTANTIATE_TEST_SUITE_P(
    CancelPoints, HeldBatch,
    Values(
        BatchCancelCase{
            "InTheMiddleOfTheSecondFile", L"read", 2, 2, {L"二.bin", L"第 2 / 3 个"}, 1},
        BatchCancelCase{
            "InTheFinalFlushOfTheThirdFile", L"sync", 1, 3, {L"三.bin", L"第 3 / 3 个"}, 2},
        BatchCancelCase{
            "BetweenTheFirstAndTheSecondFile", L"installed", 1, 1, {L"一.bin", L"第 1 / 3 个"}, 1}),
    RowName{});

}  // namespace
}  // namespace byteshift::e2e
