#include "app/win32/drop_target_win32.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/win32/control_window_id.h"
#include "drag_data_object.h"
#include "memory_files.h"
#include "scripted_ui.h"
#include "ui/win32/window_handle.h"

namespace byteshift::win32 {
namespace {

using byteshift::testing::MemoryFiles;
using byteshift::testing::ScriptedUi;
using testing::DragContents;
using Files = std::optional<std::vector<std::filesystem::path>>;

const std::filesystem::path kData = "C:/data";
const std::filesystem::path kPhoto = kData / "photo.jpg";
const std::filesystem::path kOther = kData / "other.jpg";
const std::filesystem::path kFolder = kData / "photos";

struct ComObjectRelease {
  void operator()(IUnknown* object) const { object->Release(); }
};
using DragDataRef = std::unique_ptr<IDataObject, ComObjectRelease>;

// The table's on-screen controls at their places, under a window of our own,
// so that the target finds the buttons as it does on the main window.
class ControlWindow {
 public:
  ControlWindow()
      : window_(CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 100, 100, 300, 120, nullptr, nullptr,
                                nullptr, nullptr)) {
    for (std::size_t row = 0; row < kControlTable.size(); ++row) {
      const ControlEntry& entry = kControlTable[row];
      if (entry.onScreen) {
        CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE, entry.left, entry.top,
                        entry.width, entry.height, window_.get(),
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlWindowId(row))),
                        nullptr, nullptr);
      }
    }
  }
  HWND get() const { return window_.get(); }

 private:
  WindowHandle window_;
};

enum class Where { Encrypt, Decrypt, CheckBox, BetweenControls, OutsideTheWindow };

POINTL screenPointOf(HWND window, Where where) {
  const auto centreOf = [](ControlId id) {
    for (const ControlEntry& entry : kControlTable) {
      if (entry.id == id) {
        return POINT{entry.left + entry.width / 2, entry.top + entry.height / 2};
      }
    }
    return POINT{};
  };
  POINT point{2, 2};  // above and left of every control
  switch (where) {
    case Where::Encrypt:
      point = centreOf(ControlId::EncryptButton);
      break;
    case Where::Decrypt:
      point = centreOf(ControlId::DecryptButton);
      break;
    case Where::CheckBox:
      point = centreOf(ControlId::NoticeCheckBox);
      break;
    case Where::BetweenControls:
      break;
    case Where::OutsideTheWindow:
      point = {-40, 20};
      break;
  }
  ClientToScreen(window, &point);
  return {point.x, point.y};
}

struct TargetCase {
  const char* name;
  DragContents carried;
  Where where;
  bool busy;
  DWORD offered;  // the effects the source allows
  // Of the command the drop runs on one file; nullptr: refused; kBatch:
  // taken as a batch.
  const char* promptTitle;

  friend void PrintTo(const TargetCase& row, std::ostream* out) { *out << row.name; }
};

constexpr DWORD kAnyEffect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
// What a batch then does is the batch command's; here only that it is taken,
// with every item.
constexpr const char* kBatch = "a batch";

class DropTargetTest : public ::testing::TestWithParam<TargetCase> {
 protected:
  void SetUp() override {
    ASSERT_NE(window_.get(), nullptr);
    // The two photos are the only regular files, and kFolder the only folder.
    files_.files[kPhoto] = {0x41, 0x42, 0xff};
    files_.files[kOther] = {0x43};
    files_.folders = {kData, kFolder};
    ui_.promptAnswers.push_back("abc");
  }

  // Whether the window has been told of an accepted drop; takes the message.
  bool runMessagePosted() {
    MSG message{};
    return PeekMessageW(&message, window_.get(), kRunAcceptedDropMessage, kRunAcceptedDropMessage,
                        PM_REMOVE) != FALSE;
  }

  ControlWindow window_;
  ScriptedUi ui_;
  MemoryFiles files_;
  ProgramValues values_;
  EventBindings bindings_{ui_, files_, values_, "C:/settings/配置.ini"};
  bool busy_ = false;
  DropTargetRef target_{new DropTarget(window_.get(), bindings_, [this] { return busy_; })};
};

TEST_P(DropTargetTest, ShowsAndRunsOnlyWhatTheDropRuleTakes) {
  const TargetCase& row = GetParam();
  busy_ = row.busy;
  const DragDataRef data(testing::makeDragData(row.carried));
  const POINTL point = screenPointOf(window_.get(), row.where);
  const DWORD shown = row.promptTitle != nullptr ? DROPEFFECT_COPY : DROPEFFECT_NONE;

  DWORD effect = row.offered;
  ASSERT_EQ(target_->DragEnter(data.get(), MK_LBUTTON, point, &effect), S_OK);
  EXPECT_EQ(effect, shown) << "on entry";
  effect = row.offered;
  ASSERT_EQ(target_->DragOver(MK_LBUTTON, point, &effect), S_OK);
  EXPECT_EQ(effect, shown) << "while over the window";
  effect = row.offered;
  ASSERT_EQ(target_->Drop(data.get(), 0, point, &effect), S_OK);
  EXPECT_EQ(effect, shown) << "on the drop";

  // Nothing runs inside Drop: the source is still in DoDragDrop.
  EXPECT_TRUE(ui_.prompts.empty());
  EXPECT_EQ(runMessagePosted(), row.promptTitle != nullptr);
  const std::optional<FileDrop> accepted = target_->takeAcceptedDrop();
  ASSERT_EQ(accepted.has_value(), row.promptTitle != nullptr);
  EXPECT_FALSE(target_->takeAcceptedDrop().has_value()) << "taken twice";
  if (!accepted) {
    EXPECT_EQ(files_.rewrites, 0);
    return;
  }
  if (row.promptTitle == kBatch) {
    std::vector<std::filesystem::path> items;
    for (const DroppedItem& item : accepted->items) {
      items.push_back(item.value_or(std::filesystem::path()));
    }
    EXPECT_EQ(items, row.carried.files.value_or(std::vector<std::filesystem::path>{}));
    return;
  }
  busy_ = false;
  bindings_.drop(*accepted);
  ASSERT_EQ(ui_.prompts.size(), 1u);
  EXPECT_EQ(ui_.prompts[0].title, row.promptTitle);
  EXPECT_EQ(ui_.fileDialogsShown, 0);
  EXPECT_EQ(files_.rewrites, 1);
  EXPECT_NE(files_.files[kPhoto], (Bytes{0x41, 0x42, 0xff}));
}

const std::vector<std::filesystem::path> kThePhoto{kPhoto};
constexpr wchar_t kWebLink[] = L"https://example.com/照片.jpg";

INSTANTIATE_TEST_SUITE_P(
    Drags, DropTargetTest,
    ::testing::Values(
        TargetCase{
            "OneFileOnEncrypt", {.files = kThePhoto}, Where::Encrypt, false, kAnyEffect, "加密框"},
        TargetCase{"OneFileOnDecryptOfferedOnlyACopy",
                   {.files = kThePhoto},
                   Where::Decrypt,
                   false,
                   DROPEFFECT_COPY,
                   "解密框"},
        TargetCase{
            "AFolder", {.files = Files{{kFolder}}}, Where::Encrypt, false, kAnyEffect, kBatch},
        TargetCase{"TwoFiles",
                   {.files = Files{{kPhoto, kOther}}},
                   Where::Decrypt,
                   false,
                   kAnyEffect,
                   kBatch},
        TargetCase{"AFileAndAFolder",
                   {.files = Files{{kPhoto, kFolder}}},
                   Where::Encrypt,
                   false,
                   kAnyEffect,
                   kBatch},
        TargetCase{"TwoFilesWhileTheWindowIsBusy",
                   {.files = Files{{kPhoto, kOther}}},
                   Where::Encrypt,
                   true,
                   kAnyEffect,
                   nullptr},
        TargetCase{"NoFileAtAll",
                   {.files = Files{std::vector<std::filesystem::path>{}}},
                   Where::Encrypt,
                   false,
                   kAnyEffect,
                   nullptr},
        TargetCase{"TextAndNoFile", {.text = kWebLink}, Where::Encrypt, false, kAnyEffect, nullptr},
        TargetCase{
            "OnTheCheckBox", {.files = kThePhoto}, Where::CheckBox, false, kAnyEffect, nullptr},
        TargetCase{"BetweenTheControls",
                   {.files = kThePhoto},
                   Where::BetweenControls,
                   false,
                   kAnyEffect,
                   nullptr},
        TargetCase{"OutsideTheClientArea",
                   {.files = kThePhoto},
                   Where::OutsideTheWindow,
                   false,
                   kAnyEffect,
                   nullptr},
        TargetCase{"WhileTheWindowIsBusy",
                   {.files = kThePhoto},
                   Where::Encrypt,
                   true,
                   kAnyEffect,
                   nullptr},
        TargetCase{"FromASourceThatOffersNoCopy",
                   {.files = kThePhoto},
                   Where::Encrypt,
                   false,
                   DROPEFFECT_MOVE | DROPEFFECT_LINK,
                   nullptr}),
    [](const ::testing::TestParamInfo<TargetCase>& row) { return std::string(row.param.name); });

// The shell's drop handle lists only the files: what else the drag holds
// shows in its other formats, and a file is never taken from beside it.
INSTANTIATE_TEST_SUITE_P(
    FileAndMore, DropTargetTest,
    ::testing::Values(
        TargetCase{"AFileAndAWebLink",
                   {.files = kThePhoto, .url = kWebLink},
                   Where::Encrypt,
                   false,
                   kAnyEffect,
                   nullptr},
        TargetCase{"AFileAndAnAnsiWebLink",
                   {.files = kThePhoto, .ansiUrl = "https://example.com/a.jpg"},
                   Where::Decrypt,
                   false,
                   kAnyEffect,
                   nullptr},
        TargetCase{"AFileInAShellListOfTwo",
                   {.files = kThePhoto, .shellItems = 2},
                   Where::Encrypt,
                   false,
                   kAnyEffect,
                   nullptr},
        TargetCase{"AFileAWebLinkAndAShellListOfTwo",
                   {.files = kThePhoto, .url = kWebLink, .shellItems = 2},
                   Where::Decrypt,
                   false,
                   kAnyEffect,
                   nullptr},
        TargetCase{"AFileAndALinkInAUriList",
                   {.files = kThePhoto,
                    .uriList = "file:///C:/data/photo.jpg\r\nhttps://example.com/a.jpg\r\n"},
                   Where::Encrypt,
                   false,
                   kAnyEffect,
                   nullptr},
        TargetCase{"AFileAndAMozillaLink",
                   {.files = kThePhoto, .mozillaUrls = L"https://example.com/a.jpg\n照片"},
                   Where::Decrypt,
                   false,
                   kAnyEffect,
                   nullptr},
        TargetCase{"AFileAndTwoVirtualFiles",
                   {.files = kThePhoto, .virtualFiles = 2},
                   Where::Encrypt,
                   false,
                   kAnyEffect,
                   nullptr},
        // A list that claims more than it holds is no list of this file alone.
        TargetCase{"AFileInAShellListThatClaimsMore",
                   {.files = kThePhoto, .shellItems = 1, .shellItemsClaimed = 0xFFFFFFFF},
                   Where::Decrypt,
                   false,
                   kAnyEffect,
                   nullptr},
        TargetCase{"AWebLinkAndNoFile",
                   {.url = kWebLink, .shellItems = 1},
                   Where::Encrypt,
                   false,
                   kAnyEffect,
                   nullptr},
        // Formats that describe the file itself again add nothing.
        TargetCase{"AFileAndItsOwnAddress",
                   {.files = kThePhoto, .url = L"file:///C:/data/photo.jpg"},
                   Where::Encrypt,
                   false,
                   kAnyEffect,
                   "加密框"},
        TargetCase{"AFileAndItsShellItem",
                   {.files = kThePhoto, .shellItems = 1},
                   Where::Decrypt,
                   false,
                   kAnyEffect,
                   "解密框"},
        TargetCase{"AFileInACommentedUriList",
                   {.files = kThePhoto, .uriList = "# dragged\r\nFILE:///C:/data/photo.jpg\r\n"},
                   Where::Encrypt,
                   false,
                   kAnyEffect,
                   "加密框"},
        TargetCase{"AFileTitledLikeALink",
                   {.files = kThePhoto,
                    .mozillaUrls = L"file:///C:/data/photo.jpg\nhttps://example.com/\n"},
                   Where::Decrypt,
                   false,
                   kAnyEffect,
                   "解密框"},
        TargetCase{"AFileAndItsVirtualFile",
                   {.files = kThePhoto, .virtualFiles = 1},
                   Where::Encrypt,
                   false,
                   kAnyEffect,
                   "加密框"}),
    [](const ::testing::TestParamInfo<TargetCase>& row) { return std::string(row.param.name); });

// The data that Drop is handed counts, not what the drag carried on entry.
TEST_F(DropTargetTest, ReadsTheFilesAgainOnTheDrop) {
  const DragDataRef missing(testing::makeDragData(Files{{kData / "missing.jpg"}}));
  const DragDataRef photo(testing::makeDragData(Files{{kPhoto}}));
  const POINTL point = screenPointOf(window_.get(), Where::Encrypt);
  DWORD effect = kAnyEffect;
  target_->DragEnter(missing.get(), MK_LBUTTON, point, &effect);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  effect = kAnyEffect;
  target_->Drop(photo.get(), 0, point, &effect);
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  EXPECT_TRUE(target_->takeAcceptedDrop().has_value());
}

// A second drop before the window has run the first shows a refusal, and
// the first is the one that runs.
TEST_F(DropTargetTest, RefusesADropWhileAnotherWaitsToRun) {
  const DragDataRef photo(testing::makeDragData(Files{{kPhoto}}));
  DWORD effect = kAnyEffect;
  target_->Drop(photo.get(), 0, screenPointOf(window_.get(), Where::Encrypt), &effect);
  ASSERT_EQ(effect, DROPEFFECT_COPY);
  for (const bool dropping : {false, true}) {
    effect = kAnyEffect;
    const POINTL decrypt = screenPointOf(window_.get(), Where::Decrypt);
    if (dropping) {
      target_->Drop(photo.get(), 0, decrypt, &effect);
    } else {
      target_->DragEnter(photo.get(), MK_LBUTTON, decrypt, &effect);
    }
    EXPECT_EQ(effect, DROPEFFECT_NONE) << (dropping ? "dropped" : "entered");
  }
  const std::optional<FileDrop> accepted = target_->takeAcceptedDrop();
  ASSERT_TRUE(accepted.has_value());
  EXPECT_EQ(accepted->target, ControlId::EncryptButton);
}

// A command that runs keeps the rule refusing: the target asks the bindings,
// not only the window's own flag.
TEST_F(DropTargetTest, RefusesADragWhileACommandsPromptIsUp) {
  class PromptWithDragInside : public ScriptedUi {
   public:
    std::function<void()> whilePromptOpen;
    std::optional<SecretText> promptText(std::string_view title, std::string_view line) override {
      whilePromptOpen();
      return ScriptedUi::promptText(title, line);
    }
  } ui;
  EventBindings bindings{ui, files_, values_, "C:/settings/配置.ini"};
  const DropTargetRef target(new DropTarget(window_.get(), bindings, [] { return false; }));
  const DragDataRef photo(testing::makeDragData(Files{{kPhoto}}));
  const POINTL point = screenPointOf(window_.get(), Where::Decrypt);
  DWORD inside = kAnyEffect;
  ui.whilePromptOpen = [&] { target->DragEnter(photo.get(), MK_LBUTTON, point, &inside); };
  bindings.run(Handler::EncryptCommand);  // its prompt cancelled
  EXPECT_EQ(inside, DROPEFFECT_NONE);
  DWORD after = kAnyEffect;
  target->DragEnter(photo.get(), MK_LBUTTON, point, &after);
  EXPECT_EQ(after, DROPEFFECT_COPY) << "once the command has ended";
}

}  // namespace
}  // namespace byteshift::win32
