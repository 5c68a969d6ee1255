#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "byteshift_fixture.h"
#include "deep_paths.h"
#include "posted_drop.h"
#include "wide_text.h"
#include "window_probe.h"

// Drops of several files and of folders on the real program, posted as the
// shell posts them: one password, the look before a folder, one summary.
namespace byteshift::e2e {
namespace {

using ::testing::Values;
using ::testing::WithParamInterface;

// Some bytes of their own for each file, so that no two files match.
Bytes contentsFor(std::size_t file) {
  Bytes bytes = everyByteValue();
  bytes.resize(bytes.size() + 17 * file, static_cast<std::uint8_t>(file));
  return bytes;
}

// What a box captioned "信息：" says, and whether it asks (确定 and 取消) or
// tells (one button).
struct Box {
  Notice notice;
  bool asks = false;
};

class BatchDrop : public ByteshiftTest {
 protected:
  void dropOnEncrypt(const std::vector<std::filesystem::path>& items) {
    require(postDrop(appId(), mainWindow(), clientCentreOf(mainControl(kEncrypt.buttonId)), items),
            "could not post the drop");
  }

  // The password, once; the prompt must not come again.
  void answerTheOnePrompt() {
    const HWND prompt = waitFor([&] { return findDialog(appId(), kEncrypt.promptTitle); });
    require(prompt != nullptr, "no prompt after the drop");
    answerPrompt(prompt, L"abc");
  }

  Box waitForBox() {
    Box box{waitForNotice(), false};
    box.asks = GetDlgItem(box.notice.box, IDCANCEL) != nullptr;
    EXPECT_EQ(toUtf8(box.notice.caption), toUtf8(kNoticeCaption));
    return box;
  }

  // The look before the batch, with our buttons and 取消 the default.
  HWND expectConfirmation(const std::string& text) {
    const Box box = waitForBox();
    EXPECT_TRUE(box.asks) << "a notice came instead of the look first: " << toUtf8(box.notice.text);
    EXPECT_EQ(toUtf8(box.notice.text), text);
    EXPECT_EQ(textOf(GetDlgItem(box.notice.box, IDOK)), L"确定");
    EXPECT_EQ(textOf(GetDlgItem(box.notice.box, IDCANCEL)), L"取消");
    const std::optional<LRESULT> defaultId = sendBounded(box.notice.box, DM_GETDEFID, 0, 0);
    EXPECT_EQ(LOWORD(defaultId.value_or(0)), IDCANCEL);
    return box.notice.box;
  }

  void expectSummary(const std::string& text) {
    const Box box = waitForBox();
    EXPECT_FALSE(box.asks) << "a question came instead of the summary";
    EXPECT_EQ(toUtf8(box.notice.text), text);
    dismiss(box.notice);
    require(waitFor([&] { return IsWindowEnabled(mainWindow()) != FALSE; }),
            "the main window stayed blocked after the summary");
    EXPECT_EQ(findDialog(appId(), kEncrypt.promptTitle), nullptr) << "a second prompt";
  }
};

TEST_F(BatchDrop, SeveralFilesTakeOnePromptNoLookFirstAndOneSummary) {
  const std::vector<std::filesystem::path> dropped{userFile(L"照片.jpg", contentsFor(0)),
                                                   userFile(L"笔记.txt", contentsFor(1)),
                                                   userFile(L"歌.mp3", contentsFor(2))};
  startApp();
  waitForMainWindow();

  dropOnEncrypt(dropped);
  answerTheOnePrompt();
  expectSummary("已加密 3 个文件。");
  for (std::size_t file = 0; file < dropped.size(); ++file) {
    EXPECT_EQ(readBytes(dropped[file]), shiftedBy(contentsFor(file), 3)) << file;
  }
  EXPECT_EQ(namesIn(userFolder()), (std::set<std::wstring>{L"照片.jpg", L"笔记.txt", L"歌.mp3"}));
}

// A folder with a subfolder, four files in all.
struct Album {
  explicit Album(const std::filesystem::path& user) : root(user / L"相册") {
    require(makeFolders(root / L"旧"), "could not make the album");
    files = {root / L"a.jpg", root / L"b.jpg", root / L"旧" / L"c.jpg", root / L"旧" / L"d.jpg"};
    for (std::size_t file = 0; file < files.size(); ++file) {
      require(writeBytes(files[file], contentsFor(file)), "could not write the album");
    }
  }

  void expectAll(int shift) const {
    for (std::size_t file = 0; file < files.size(); ++file) {
      EXPECT_EQ(readBytes(files[file]), shiftedBy(contentsFor(file), shift)) << file;
    }
    EXPECT_EQ(namesIn(root), (std::set<std::wstring>{L"a.jpg", L"b.jpg", L"旧"}));
    EXPECT_EQ(namesIn(root / L"旧"), (std::set<std::wstring>{L"c.jpg", L"d.jpg"}));
  }

  std::filesystem::path root;
  std::vector<std::filesystem::path> files;
};

enum class Answer { OkButton, CancelButton, EnterKey };

struct LookCase {
  const char* name;
  Answer answer;

  friend void PrintTo(const LookCase& row, std::ostream* out) { *out << row.name; }
};

// The window with the keyboard focus in window's thread.
HWND focusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

bool give(Answer answer, HWND box) {
  switch (answer) {
    case Answer::OkButton:
      return postClick(GetDlgItem(box, IDOK));
    case Answer::CancelButton:
      return postClick(GetDlgItem(box, IDCANCEL));
    case Answer::EnterKey: {
      // Into the queue of the button with the focus, as a user's key.
      const HWND focus = waitFor([&] { return focusOf(box); });
      return focus != nullptr && PostMessageW(focus, WM_KEYDOWN, VK_RETURN, 0x00000001) != 0 &&
             PostMessageW(focus, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC0000001u)) != 0;
    }
  }
  return false;
}

class LookFirst : public BatchDrop, public WithParamInterface<LookCase> {};

TEST_P(LookFirst, AFolderIsShownFirstAndOnlyOkRewritesIt) {
  const Album album(userFolder());
  startApp();
  waitForMainWindow();

  dropOnEncrypt({album.root});
  answerTheOnePrompt();
  const HWND box = expectConfirmation("将加密 4 个文件，共 0.01 GB。");
  require(give(GetParam().answer, box), "could not answer the look first");
  require(waitFor([&] { return IsWindow(box) == FALSE; }), "the look first stayed");
  if (GetParam().answer == Answer::OkButton) {
    expectSummary("已加密 4 个文件。");
    album.expectAll(3);
  } else {
    expectNoNotice();
    album.expectAll(0);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, LookFirst,
                         Values(LookCase{"Ok", Answer::OkButton},
                                LookCase{"Cancel", Answer::CancelButton},
                                LookCase{"EnterOnTheDefault", Answer::EnterKey}),
                         RowName{});

// A file that another program holds open, sharing nothing: this driver is
// that program.
class OpenElsewhere {
 public:
  explicit OpenElsewhere(const std::filesystem::path& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}

  bool held() const { return handle_.valid(); }

 private:
  win32::UniqueHandle handle_;
};

TEST_F(BatchDrop, FilesLeftUnchangedAreNamedWithTheirReasons) {
  const auto done = userFile(L"好.txt", contentsFor(0));
  const auto readOnly = userFile(L"只读的.txt", contentsFor(1));
  const auto inUse = userFile(L"打开的.txt", contentsFor(2));
  require(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY) != FALSE,
          "could not make a file read-only");
  {
    const OpenElsewhere holder(inUse);
    require(holder.held(), "could not hold the file open");
    startApp();
    waitForMainWindow();

    dropOnEncrypt({done, readOnly, inUse});
    answerTheOnePrompt();
    expectSummary(
        "已加密 1 个文件。\r\n2 "
        "个文件未改变：\r\n只读的.txt（只读）\r\n打开的.txt（正被其他程序使用）");
  }
  SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(readBytes(done), shiftedBy(contentsFor(0), 3));
  EXPECT_EQ(readBytes(readOnly), contentsFor(1));
  EXPECT_EQ(readBytes(inUse), contentsFor(2));
  EXPECT_EQ(namesIn(userFolder()),
            (std::set<std::wstring>{L"好.txt", L"只读的.txt", L"打开的.txt"}));
}

// Files past MAX_PATH inside a dropped folder, as far as Windows goes. Wine
// maps each path onto a Linux one, whose 4,096 bytes (PATH_MAX) bound what
// can be tried here.
TEST_F(BatchDrop, FilesWithLongPathsInADroppedFolderAreAllRewritten) {
  const std::filesystem::path root = userFolder() / L"深";
  require(makeFolders(root), "could not make the folder");
  constexpr std::array<std::size_t, 3> kLengths{259, 300, 1000};
  const std::vector<std::filesystem::path> deep{deepFile(root, L"照片.jpg", kLengths[0], L"甲"),
                                                deepFile(root, L"照片.jpg", kLengths[1], L"乙"),
                                                deepFile(root, L"照片.jpg", kLengths[2], L"丙")};
  for (std::size_t file = 0; file < deep.size(); ++file) {
    require(deep[file].wstring().size() == kLengths[file], "a deep path of the wrong length");
    require(writeBytes(extended(deep[file]), contentsFor(file)), "could not write a deep file");
  }
  startApp();
  waitForMainWindow();

  dropOnEncrypt({root});
  answerTheOnePrompt();
  const HWND box = expectConfirmation("将加密 3 个文件，共 0.01 GB。");
  require(postClick(GetDlgItem(box, IDOK)), "could not press 确定");
  expectSummary("已加密 3 个文件。");
  for (std::size_t file = 0; file < deep.size(); ++file) {
    EXPECT_EQ(readBytes(extended(deep[file])), shiftedBy(contentsFor(file), 3)) << file;
    EXPECT_EQ(namesIn(extended(deep[file].parent_path())), std::set<std::wstring>{L"照片.jpg"});
  }
}

}  // namespace
}  // namespace byteshift::e2e
