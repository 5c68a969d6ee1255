#include <gtest/gtest.h>
#include <windows.h>

#include <shlobj.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "byteshift_fixture.h"
#include "wide_text.h"
#include "window_probe.h"

namespace byteshift::e2e {
namespace {

using ::testing::Values;
using ::testing::WithParamInterface;

void require(bool condition, const std::string& step) {
  if (!condition) {
    throw StepFailed(step);
  }
}

// A window that a refused drop would have opened is up by then: it follows
// the drop at once.
constexpr std::chrono::milliseconds kDialogWatch{750};

// The DROPFILES block of a drop: the header, then the double-NUL-ended
// list of wide names, with the point in the window's client area.
std::vector<char> dropBlock(POINT clientPoint, const std::vector<std::filesystem::path>& files) {
  std::wstring names;
  for (const std::filesystem::path& file : files) {
    names += file.wstring();
    names.push_back(L'\0');
  }
  names.push_back(L'\0');
  DROPFILES header{};
  header.pFiles = sizeof header;
  header.pt = clientPoint;
  header.fNC = FALSE;
  header.fWide = TRUE;
  std::vector<char> block(sizeof header + names.size() * sizeof(wchar_t));
  std::memcpy(block.data(), &header, sizeof header);
  std::memcpy(block.data() + sizeof header, names.data(), names.size() * sizeof(wchar_t));
  return block;
}

// Posts a drop to a window of another process, as the shell delivers one:
// an HDROP whose memory is in the receiver, which reads it with DragQueryFileW
// and lets it go with DragFinish. Windows copies a posted drop's memory
// across itself; Wine does not, so the block is written into the receiver,
// at an address that its GlobalLock takes as fixed memory.
bool postDrop(DWORD processId, HWND window, POINT clientPoint,
              const std::vector<std::filesystem::path>& files) {
  const std::vector<char> block = dropBlock(clientPoint, files);
  const UniqueHandle process(
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processId));
  if (!process.valid()) {
    return false;
  }
  void* const remote = VirtualAllocEx(process.get(), nullptr, block.size(),
                                      MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (remote == nullptr) {
    return false;
  }
  // Left to the receiver's end: its DragFinish cannot give back memory that
  // its own heap did not hand out.
  return WriteProcessMemory(process.get(), remote, block.data(), block.size(), nullptr) != FALSE &&
         PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0) != FALSE;
}

// The centre of a control, in its parent's client area.
POINT clientCentreOf(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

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

bool underWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The form of a whole path that the driver's own calls take past MAX_PATH.
std::filesystem::path extended(const std::filesystem::path& path) {
  return L"\\\\?\\" + path.wstring();
}

// A file called name in folders below root, its path exactly length
// characters long.
std::filesystem::path deepFile(const std::filesystem::path& root, const std::wstring& name,
                               std::size_t length) {
  std::wstring folder = root.wstring();
  for (int level = 0;; ++level) {
    const std::size_t left = length - name.size() - 1 - folder.size();
    std::wstring part = L"层" + std::to_wstring(level) + L"-";
    const bool last = left - 1 <= 60;
    part.resize(last ? left - 1 : 50, L'x');
    folder += L"\\" + part;
    require(CreateDirectoryW(extended(folder).c_str(), nullptr) != FALSE,
            "could not make a folder " + std::to_string(folder.size()) + " characters long");
    if (last) {
      return folder + L"\\" + name;
    }
  }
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

}  // namespace
}  // namespace byteshift::e2e
