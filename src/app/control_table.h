#pragma once

#include <array>
#include <string_view>

#include "ui/control_id.h"
#include "ui/dpi.h"
#include "ui/file_dialog_settings.h"

namespace byteshift {

enum class ControlKind { PushButton, CheckBox, OpenFileDialog };

// The handler procedure an event is bound to.
enum class Handler { None, EncryptCommand, DecryptCommand, NoticeCheckBoxClicked };

// One control of the main window. Coordinates are pixels in the client area.
struct ControlEntry {
  ControlId id;
  std::string_view name;
  ControlKind kind;
  std::string_view caption;
  int left;
  int top;
  int width;
  int height;
  bool onScreen;
  bool tabStop;
  Handler onClick;
  // What a file dropped on it runs (app/file_drop.h); None takes no drops.
  Handler onDrop;
};

// In the order of the window's control list.
inline constexpr std::array<ControlEntry, 4> kControlTable{{
    {ControlId::NoticeCheckBox, "选择框1", ControlKind::CheckBox, "关闭启动信息框", 40, 64, 104, 24,
     true, true, Handler::NoticeCheckBoxClicked, Handler::None},
    {ControlId::OpenFileDialog, "通用对话框1", ControlKind::OpenFileDialog, "", 104, 40, 26, 26,
     false, false, Handler::None, Handler::None},
    {ControlId::DecryptButton, "按钮2", ControlKind::PushButton, "解密", 112, 16, 80, 32, true,
     true, Handler::DecryptCommand, Handler::DecryptCommand},
    {ControlId::EncryptButton, "按钮1", ControlKind::PushButton, "加密", 16, 16, 80, 32, true, true,
     Handler::EncryptCommand, Handler::EncryptCommand},
}};

struct WindowDefinition {
  std::string_view caption;
  // What a screen reader calls the window, whose caption may be empty.
  std::string_view accessibleName;
  int outerWidth;
  int outerHeight;
  bool resizable;
  bool minimiseButton;
  bool maximiseButton;
};

inline constexpr WindowDefinition kMainWindow{"", "byteshift", 214, 128, false, true, false};

struct Point {
  int x;
  int y;
};

struct Size {
  int width;
  int height;
};

// The table's pixels are 96-DPI pixels (kLayoutDpi), scaled by scaledToDpi.
constexpr Size outerSizeAt(int dpi) {
  return {scaledToDpi(kMainWindow.outerWidth, dpi), scaledToDpi(kMainWindow.outerHeight, dpi)};
}

// The outer top-left corner that centres the main window on a screen.
constexpr Point centredOrigin(int screenWidth, int screenHeight, int dpi = kLayoutDpi) {
  const Size outer = outerSizeAt(dpi);
  return {(screenWidth - outer.width) / 2, (screenHeight - outer.height) / 2};
}

// A control's place in the client area at the given DPI.
constexpr ControlEntry scaledEntry(ControlEntry entry, int dpi) {
  entry.left = scaledToDpi(entry.left, dpi);
  entry.top = scaledToDpi(entry.top, dpi);
  entry.width = scaledToDpi(entry.width, dpi);
  entry.height = scaledToDpi(entry.height, dpi);
  return entry;
}

// Filters of the open-file dialog 通用对话框1, in the order it lists them.
inline constexpr std::array<FileFilter, 4> kOpenFileDialogFilters{{
    {"文本文档(*.txt)", "*.txt"},
    {"图片（*.jpg）", "*.jpg"},
    {"应用程序（*.exe）", "*.exe"},
    {"所有文件（*.*）", "*.*"},
}};

// The same filters as the window definition writes them: each description
// and pattern followed by "|".
inline constexpr std::string_view kOpenFileDialogFilterText =
    "文本文档(*.txt)|*.txt|图片（*.jpg）|*.jpg|应用程序（*.exe）|*.exe|所有文件（*.*）|*.*|";

// The dialog's settings. The working directory is not kept: after a
// confirmed choice the command enters the chosen file's folder.
inline constexpr FileDialogSettings kOpenFileDialog{kOpenFileDialogFilters, 1, true, true, true};

const ControlEntry& controlEntry(ControlId id);

}  // namespace byteshift
