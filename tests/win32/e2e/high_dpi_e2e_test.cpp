#include <gtest/gtest.h>

#include <string>

#include "app/control_table.h"
#include "byteshift_fixture.h"
#include "wide_text.h"
#include "window_probe.h"

namespace byteshift::e2e {
namespace {

// The system DPI the run was set up with; the driver is DPI-aware, so it
// sees what the program sees.
int systemDpi() {
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

RECT clientRectIn(HWND parent, HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The size text takes in font, with "&" marking a mnemonic as controls draw it.
SIZE textSize(HFONT font, const std::wstring& text) {
  const HDC screen = GetDC(nullptr);
  const HGDIOBJ old = SelectObject(screen, font);
  RECT rect{0, 0, 0, 0};
  DrawTextW(screen, text.c_str(), -1, &rect, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

int clientWidth(HWND control) {
  RECT rect{};
  GetClientRect(control, &rect);
  return rect.right - rect.left;
}

int clientHeight(HWND control) {
  RECT rect{};
  GetClientRect(control, &rect);
  return rect.bottom - rect.top;
}

// The face and size the prompt's template asks for.
class DialogFont {
 public:
  explicit DialogFont(int dpi)
      : font_(CreateFontW(-MulDiv(9, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                          DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH, L"MS Shell Dlg")) {}
  ~DialogFont() { DeleteObject(font_); }
  DialogFont(const DialogFont&) = delete;
  DialogFont& operator=(const DialogFont&) = delete;
  HFONT get() const { return font_; }

 private:
  HFONT font_;
};

void expectTextFits(HFONT font, HWND control, int reserved = 0) {
  const std::wstring text = textOf(control);
  const SIZE needed = textSize(font, text);
  EXPECT_LE(needed.cx + reserved, clientWidth(control)) << toUtf8(text) << " is clipped";
  EXPECT_LE(needed.cy, clientHeight(control)) << toUtf8(text) << " is clipped";
}

using HighDpi = ByteshiftTest;

TEST_F(HighDpi, WindowAndControlsScaleWithTheSystemDpi) {
  const int dpi = systemDpi();
  std::printf("system DPI %d\n", dpi);
  startApp();
  const HWND main = waitForMainWindow();

  RECT outer{};
  ASSERT_TRUE(GetWindowRect(main, &outer));
  const Size size = outerSizeAt(dpi);
  const Point origin =
      centredOrigin(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), dpi);
  EXPECT_EQ(outer.right - outer.left, size.width);
  EXPECT_EQ(outer.bottom - outer.top, size.height);
  EXPECT_EQ(outer.left, origin.x);
  EXPECT_EQ(outer.top, origin.y);

  for (std::size_t row = 0; row < kControlTable.size(); ++row) {
    if (!kControlTable[row].onScreen) {
      continue;
    }
    const ControlEntry entry = scaledEntry(kControlTable[row], dpi);
    const RECT rect =
        clientRectIn(main, mainControl(win32::kFirstControlId + static_cast<int>(row)));
    EXPECT_EQ(rect.left, entry.left) << entry.name;
    EXPECT_EQ(rect.top, entry.top) << entry.name;
    EXPECT_EQ(rect.right - rect.left, entry.width) << entry.name;
    EXPECT_EQ(rect.bottom - rect.top, entry.height) << entry.name;
  }
}

TEST_F(HighDpi, NoCaptionOfTheWindowOrThePromptIsClipped) {
  const int dpi = systemDpi();
  startApp();
  waitForMainWindow();
  const auto guiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  expectTextFits(guiFont, mainControl(win32::kEncryptButtonId));
  expectTextFits(guiFont, mainControl(win32::kDecryptButtonId));
  expectTextFits(guiFont, noticeCheckBox(), GetSystemMetrics(SM_CXMENUCHECK));

  const HWND prompt = clickForPrompt(kEncrypt);
  const DialogFont dialogFont(dpi);
  for (const int id : {static_cast<int>(win32::kPromptLineId), IDOK, IDCANCEL}) {
    const HWND item = GetDlgItem(prompt, id);
    ASSERT_NE(item, nullptr) << "the prompt has no item " << id;
    expectTextFits(dialogFont.get(), item);
  }
  cancelPrompt(prompt);
}

}  // namespace
}  // namespace byteshift::e2e
