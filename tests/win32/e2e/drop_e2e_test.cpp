#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "byteshift_fixture.h"
#include "deep_paths.h"
#include "posted_drop.h"
#include "wide_text.h"
#include "window_probe.h"

namespace byteshift::e2e {
namespace {

using ::testing::Values;
using ::testing::WithParamInterface;

// A window that a refused drop would have opened is up by then: it follows
// the drop at once.
constexpr std::chrono::milliseconds kDialogWatch{750};

class DropTest : public ByteshiftTest {
 protected:
  // Any window of the program's other than the main window, once one shows.
  HWND waitForAnotherWindow(std::chrono::milliseconds limit = kStepLimit) {
    return waitFor(
        [&]() -> HWND {
          for (const HWND window : visibleTopLevelWindows(appId())) {
            if (window != mainWindow()) {
              return window;
            }
          }
          return nullptr;
        },
        limit);
  }

  void dropOn(POINT clientPoint, const std::vector<std::filesystem::path>& files) {
    require(postDrop(appId(), mainWindow(), clientPoint, files), "could not post the drop");
  }
};

class DroppedFile : public DropTest, public WithParamInterface<const Command*> {};

TEST_P(DroppedFile, PromptsThenShiftsTheFileAndReportsWithNoFileDialog) {
  const Command& command = *GetParam();
  const auto path = userFile(L"照片.jpg", everyByteValue());
  startApp();
  waitForMainWindow();

  dropOn(clientCentreOf(mainControl(command.buttonId)), {path});
  const HWND prompt = waitFor([&] { return findDialog(appId(), command.promptTitle); });
  require(prompt != nullptr, "no prompt " + toUtf8(command.promptTitle) + " after the drop");
  answerPrompt(prompt, L"abc");
  // A file dialog here would come instead of the notice, and fail the wait.
  expectSuccessNotice(command);
  const int shift = command.buttonId == kEncrypt.buttonId ? 3 : -3;
  EXPECT_EQ(readBytes(path), shiftedBy(everyByteValue(), shift));
  EXPECT_EQ(namesIn(userFolder()), std::set<std::wstring>{L"照片.jpg"});
}

INSTANTIATE_TEST_SUITE_P(OnEachButton, DroppedFile, Values(&kEncrypt, &kDecrypt),
                         [](const ::testing::TestParamInfo<const Command*>& row) {
                           return row.param == &kEncrypt ? "Encrypt" : "Decrypt";
                         });

enum class Where { EncryptButton, DecryptButton, CheckBox, BetweenControls };

struct RefusedCase {
  const char* name;
  Where where;
  bool folder;    // the user's folder instead of its file
  bool twoFiles;  // the file and another

  friend void PrintTo(const RefusedCase& row, std::ostream* out) { *out << row.name; }
};

class RefusedDrop : public DropTest, public WithParamInterface<RefusedCase> {
 protected:
  POINT pointOf(Where where) {
    switch (where) {
      case Where::EncryptButton:
        return clientCentreOf(mainControl(kEncrypt.buttonId));
      case Where::DecryptButton:
        return clientCentreOf(mainControl(kDecrypt.buttonId));
      case Where::CheckBox:
        return clientCentreOf(noticeCheckBox());
      case Where::BetweenControls:
        break;
    }
    return {2, 2};  // above and left of every control at any scale
  }
};

TEST_P(RefusedDrop, ShowsNothingAndLeavesTheFilesAlone) {
  const RefusedCase& row = GetParam();
  const auto path = userFile(L"照片.jpg", everyByteValue());
  const auto other = userFile(L"另一个.txt", Bytes{1, 2, 3});
  startApp();
  waitForMainWindow();

  std::vector<std::filesystem::path> dropped{row.folder ? userFolder() : path};
  if (row.twoFiles) {
    dropped.push_back(other);
  }
  dropOn(pointOf(row.where), dropped);
  const HWND shown = waitForAnotherWindow(kDialogWatch);
  EXPECT_EQ(shown, nullptr) << "a window came up: " << toUtf8(textOf(shown));
  expectNoNotice();
  EXPECT_EQ(readBytes(path), everyByteValue());
  EXPECT_EQ(readBytes(other), (Bytes{1, 2, 3}));
  EXPECT_EQ(namesIn(userFolder()), (std::set<std::wstring>{L"照片.jpg", L"另一个.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Drops, RefusedDrop,
    Values(RefusedCase{"AFolderOnTheCheckBox", Where::CheckBox, true, false},
           RefusedCase{"TwoFilesBetweenTheControls", Where::BetweenControls, false, true},
           RefusedCase{"AFileOnTheCheckBox", Where::CheckBox, false, false},
           RefusedCase{"AFileBetweenTheControls", Where::BetweenControls, false, false}),
    RowName{});

TEST_F(DropTest, ADropWhileACommandsPromptIsUpDoesNothing) {
  const auto path = userFile(L"照片.jpg", everyByteValue());
  startApp();
  waitForMainWindow();

  const HWND prompt = clickForPrompt(kEncrypt);
  dropOn(clientCentreOf(mainControl(kDecrypt.buttonId)), {path});
  const HWND second =
      waitFor([&] { return findDialog(appId(), kDecrypt.promptTitle); }, kDialogWatch);
  EXPECT_EQ(second, nullptr) << "the drop started a command inside another";
  cancelPrompt(prompt);
  EXPECT_EQ(waitForAnotherWindow(kDialogWatch), nullptr);
  expectNoNotice();
  EXPECT_EQ(readBytes(path), everyByteValue());
}

enum class Chosen { InTheDialog, ByADrop };

struct LongPathCase {
  const char* name;
  std::size_t length;
  Chosen chosen;

  friend void PrintTo(const LongPathCase& row, std::ostream* out) { *out << row.name; }
};

class LongPath : public DropTest, public WithParamInterface<LongPathCase> {};

// Past MAX_PATH too, as far as Windows goes. Wine maps each path onto a
// Linux one, whose 4,096 bytes bound what can be tried here.
TEST_P(LongPath, TheFileIsRewrittenAndNothingIsLeftBesideIt) {
  const LongPathCase& row = GetParam();
  if (row.chosen == Chosen::InTheDialog && row.length >= MAX_PATH && underWine()) {
    GTEST_SKIP() << "Wine's open-file dialog faults in the program as it enters a folder past "
                    "MAX_PATH, folder by folder or at once";
  }
  const std::filesystem::path path = deepFile(userFolder(), L"照片.jpg", row.length);
  ASSERT_EQ(path.wstring().size(), row.length);
  require(writeBytes(extended(path), everyByteValue()), "could not write the file");
  startApp();
  waitForMainWindow();

  if (row.chosen == Chosen::InTheDialog) {
    runCommand(kEncrypt, L"abc", path);
  } else {
    dropOn(clientCentreOf(mainControl(kEncrypt.buttonId)), {path});
    const HWND prompt = waitFor([&] { return findDialog(appId(), kEncrypt.promptTitle); });
    require(prompt != nullptr, "no prompt after the drop");
    answerPrompt(prompt, L"abc");
  }
  expectSuccessNotice(kEncrypt);
  EXPECT_EQ(readBytes(extended(path)), shiftedBy(everyByteValue(), 3));
  EXPECT_EQ(namesIn(extended(path.parent_path())), std::set<std::wstring>{L"照片.jpg"});
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongPath,
                         Values(LongPathCase{"Picked259", 259, Chosen::InTheDialog},
                                LongPathCase{"Picked300", 300, Chosen::InTheDialog},
                                LongPathCase{"Picked1000", 1000, Chosen::InTheDialog},
                                LongPathCase{"Dropped259", 259, Chosen::ByADrop},
                                LongPathCase{"Dropped300", 300, Chosen::ByADrop},
                                LongPathCase{"Dropped1000", 1000, Chosen::ByADrop}),
                         RowName{});

class AfterALongDrop : public DropTest, public WithParamInterface<LongPathCase> {};

// A dropped file's folder past MAX_PATH is not entered: Windows keeps the
// working directory within it, and Wine faults in the program's next thread
// when it is not. The next click's dialog then opens where the program was.
TEST_P(AfterALongDrop, TheNextClickOpensTheFileDialogAndTheProgramGoesOn) {
  const std::filesystem::path path = deepFile(userFolder(), L"照片.jpg", GetParam().length);
  require(writeBytes(extended(path), everyByteValue()), "could not write the file");
  startApp();
  waitForMainWindow();
  dropOn(clientCentreOf(mainControl(kEncrypt.buttonId)), {path});
  const HWND prompt = waitFor([&] { return findDialog(appId(), kEncrypt.promptTitle); });
  require(prompt != nullptr, "no prompt after the drop");
  answerPrompt(prompt, L"abc");
  expectSuccessNotice(kEncrypt);

  answerPrompt(clickForPrompt(kEncrypt), L"abc");
  cancelFileDialog(waitForFileDialog());
  expectNoNotice();
  EXPECT_FALSE(app_->waitForExit(std::chrono::milliseconds{0}).has_value()) << "the program ended";
  EXPECT_EQ(readBytes(extended(path)), shiftedBy(everyByteValue(), 3));
  EXPECT_EQ(namesIn(extended(path.parent_path())), std::set<std::wstring>{L"照片.jpg"});
}

INSTANTIATE_TEST_SUITE_P(Lengths, AfterALongDrop,
                         Values(LongPathCase{"Dropped259", 259, Chosen::ByADrop},
                                LongPathCase{"Dropped300", 300, Chosen::ByADrop},
                                LongPathCase{"Dropped1000", 1000, Chosen::ByADrop}),
                         RowName{});

}  // namespace
}  // namespace byteshift::e2e
