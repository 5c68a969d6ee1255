#include <gtest/gtest.h>
#include <windows.h>

#include <ole2.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "byteshift_fixture.h"
#include "drag_data_object.h"
#include "system_input.h"
#include "wide_text.h"
#include "window_probe.h"

namespace byteshift::e2e {
namespace {

using ::testing::Values;
using ::testing::WithParamInterface;
using win32::testing::DragContents;

// A window that a refused drop would have opened is up by then.
constexpr std::chrono::milliseconds kDialogWatch{750};

// A drag source that holds the drag over one place until the target under
// it has answered, then lets go there. It ignores the mouse buttons, so the
// drag needs no real press.
class AnsweredDragSource final : public IDropSource {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropSource)) {
      *object = static_cast<IDropSource*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // On the test's stack: it outlives DoDragDrop.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL /*escape*/, DWORD /*keys*/) override {
    return feedback_ ? DRAGDROP_S_DROP : S_OK;
  }
  // Called once the target under the cursor has answered DragEnter or
  // DragOver, with what the cursor shows.
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override {
    feedback_ = effect;
    return S_OK;
  }

  std::optional<DWORD> feedback() const { return feedback_; }

 private:
  std::optional<DWORD> feedback_;
};

struct ComRelease {
  void operator()(IUnknown* object) const { object->Release(); }
};

class OleOnThisThread {
 public:
  OleOnThisThread() : result_(OleInitialize(nullptr)) {}
  ~OleOnThisThread() {
    if (SUCCEEDED(result_)) {
      OleUninitialize();
    }
  }
  OleOnThisThread(const OleOnThisThread&) = delete;
  OleOnThisThread& operator=(const OleOnThisThread&) = delete;
  bool ok() const { return SUCCEEDED(result_); }

 private:
  HRESULT result_;
};

struct DragResult {
  HRESULT result;
  std::optional<DWORD> shown;  // the cursor over the window
  DWORD effect;                // what the target did on the drop
};

enum class Where { EncryptButton, DecryptButton, BetweenControls };

// What the drag holds, besides or instead of the user's file.
enum class Carried {
  TheFile,
  TheFolder,
  TwoFiles,           // the file and another
  Text,               // and no file at all
  TheFileAndALink,    // a web link, which the shell's drop handle leaves out
  TheFileInAUriList,  // listed with a web link by a program from elsewhere
};

struct DragCase {
  const char* name;
  Carried carried;
  Where where;
  const Command* runs;  // on the one file; nullptr: refused; &kABatch: taken as a batch

  friend void PrintTo(const DragCase& row, std::ostream* out) { *out << row.name; }
};

constexpr wchar_t kWebLink[] = L"https://example.com/照片.jpg";
// Taken as a batch, of the command of the button it is dropped on.
constexpr Command kABatch{};

// A file's URL as programs from elsewhere list it: its UTF-8 bytes, the
// ones outside a few ASCII characters escaped.
std::string fileUrlOf(const std::filesystem::path& file) {
  std::string url = "file:///";
  for (const char8_t byte : file.generic_u8string()) {
    const auto letter = static_cast<unsigned char>(byte);
    if (std::isalnum(letter) != 0 ||
        std::string_view("/:._-").find(static_cast<char>(letter)) != std::string_view::npos) {
      url.push_back(static_cast<char>(letter));
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      url += {'%', kHex[letter >> 4], kHex[letter & 0xF]};
    }
  }
  return url;
}

DragContents contentsOf(Carried carried, const std::filesystem::path& file,
                        const std::filesystem::path& other) {
  const std::vector<std::filesystem::path> theFile{file};
  switch (carried) {
    case Carried::TheFile:
      return {.files = theFile};
    case Carried::TheFolder:
      return {.files = std::vector{file.parent_path()}};  // the user's folder
    case Carried::TwoFiles:
      return {.files = std::vector{file, other}};
    case Carried::Text:
      return {.text = kWebLink};
    case Carried::TheFileAndALink:
      return {.files = theFile, .url = kWebLink};
    case Carried::TheFileInAUriList:
      return {.files = theFile, .uriList = fileUrlOf(file) + "\r\nhttps://example.com/a.jpg\r\n"};
  }
  return {};
}

// A real OLE drag from this process into the program's window, through
// Wine's DoDragDrop, onto a point held under the cursor.
class OleDrag : public ByteshiftTest, public WithParamInterface<DragCase> {
 protected:
  POINT screenPointOf(Where where) {
    POINT point{2, 2};  // above and left of every control at any scale
    if (where != Where::BetweenControls) {
      RECT rect{};
      GetWindowRect(
          mainControl(where == Where::EncryptButton ? kEncrypt.buttonId : kDecrypt.buttonId),
          &rect);
      return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    ClientToScreen(mainWindow(), &point);
    return point;
  }

  DragResult dragOnto(POINT point, const DragContents& contents) {
    require(moveMouseTo(point), "could not move the mouse");
    const std::unique_ptr<IDataObject, ComRelease> data(win32::testing::makeDragData(contents));
    AnsweredDragSource source;
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT result = DoDragDrop(data.get(), &source, DROPEFFECT_COPY, &effect);
    return {result, source.feedback(), effect};
  }

  // Any window of the program's other than the main window, once one shows.
  HWND waitForAnotherWindow(std::chrono::milliseconds limit) {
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

  // A batch of the user's two files, dropped one by one or in their folder:
  // one prompt, for the folder the look first, then one summary.
  void expectBatchRun(const DragCase& row, const std::filesystem::path& path,
                      const std::filesystem::path& other) {
    const bool encrypt = row.where == Where::EncryptButton;
    const Command& command = encrypt ? kEncrypt : kDecrypt;
    const HWND prompt = waitFor([&] { return findDialog(appId(), command.promptTitle); });
    require(prompt != nullptr, "no prompt " + toUtf8(command.promptTitle) + " after the drop");
    answerPrompt(prompt, L"abc");
    const std::string verb = encrypt ? "加密" : "解密";
    if (row.carried == Carried::TheFolder) {
      const Notice look = waitForNotice();
      EXPECT_EQ(toUtf8(look.text), "将" + verb + " 2 个文件，共 0.01 GB。");
      require(postClick(GetDlgItem(look.box, IDOK)), "could not press 确定");
    }
    const Notice summary = waitForNotice();
    EXPECT_EQ(toUtf8(summary.text), "已" + verb + " 2 个文件。");
    dismiss(summary);
    const int shift = encrypt ? 3 : -3;
    EXPECT_EQ(readBytes(path), shiftedBy(everyByteValue(), shift));
    EXPECT_EQ(readBytes(other), shiftedBy(Bytes{1, 2, 3}, shift));
    EXPECT_EQ(namesIn(userFolder()), (std::set<std::wstring>{L"照片.jpg", L"另一个.txt"}));
  }

  OleOnThisThread ole_;
};

TEST_P(OleDrag, ShowsWhetherTheDropIsTakenAndRunsOnlyATakenOne) {
  const DragCase& row = GetParam();
  ASSERT_TRUE(ole_.ok());
  const auto path = userFile(L"照片.jpg", everyByteValue());
  const auto other = userFile(L"另一个.txt", Bytes{1, 2, 3});
  startApp();
  const HWND main = waitForMainWindow();
  require(waitFor([&] { return IsWindowEnabled(main) != FALSE; }),
          "the main window stays disabled");
  SetForegroundWindow(main);

  const DragResult drag = dragOnto(screenPointOf(row.where), contentsOf(row.carried, path, other));
  const DWORD expected = row.runs != nullptr ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  ASSERT_TRUE(drag.shown.has_value()) << "the drag never reached the window";
  EXPECT_EQ(*drag.shown, expected) << "the cursor over the window";
  EXPECT_EQ(drag.effect, expected) << "the drop";

  if (row.runs == &kABatch) {
    EXPECT_EQ(drag.result, DRAGDROP_S_DROP);
    expectBatchRun(row, path, other);
    return;
  }
  if (row.runs == nullptr) {
    // DoDragDrop's own result is left alone: Windows and Wine differ there.
    const HWND shown = waitForAnotherWindow(kDialogWatch);
    EXPECT_EQ(shown, nullptr) << "a window came up: " << toUtf8(textOf(shown));
    expectNoNotice();
    EXPECT_EQ(readBytes(path), everyByteValue());
    EXPECT_EQ(readBytes(other), (Bytes{1, 2, 3}));
    return;
  }
  EXPECT_EQ(drag.result, DRAGDROP_S_DROP);
  const HWND prompt = waitFor([&] { return findDialog(appId(), row.runs->promptTitle); });
  require(prompt != nullptr, "no prompt " + toUtf8(row.runs->promptTitle) + " after the drop");
  answerPrompt(prompt, L"abc");
  expectSuccessNotice(*row.runs);
  const int shift = row.runs == &kEncrypt ? 3 : -3;
  EXPECT_EQ(readBytes(path), shiftedBy(everyByteValue(), shift));
  EXPECT_EQ(namesIn(userFolder()), (std::set<std::wstring>{L"照片.jpg", L"另一个.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Drags, OleDrag,
    Values(DragCase{"OneFileOnEncrypt", Carried::TheFile, Where::EncryptButton, &kEncrypt},
           DragCase{"OneFileOnDecrypt", Carried::TheFile, Where::DecryptButton, &kDecrypt},
           DragCase{"AFolderOnEncrypt", Carried::TheFolder, Where::EncryptButton, &kABatch},
           DragCase{"TwoFilesOnDecrypt", Carried::TwoFiles, Where::DecryptButton, &kABatch},
           DragCase{"TwoFilesBetweenTheControls", Carried::TwoFiles, Where::BetweenControls,
                    nullptr},
           DragCase{"TextOnEncrypt", Carried::Text, Where::EncryptButton, nullptr},
           DragCase{"AFileAndAWebLinkOnEncrypt", Carried::TheFileAndALink, Where::EncryptButton,
                    nullptr},
           DragCase{"AFileListedWithAWebLinkOnDecrypt", Carried::TheFileInAUriList,
                    Where::DecryptButton, nullptr},
           DragCase{"AFileBetweenTheControls", Carried::TheFile, Where::BetweenControls, nullptr}),
    RowName{});

}  // namespace
}  // namespace byteshift::e2e
