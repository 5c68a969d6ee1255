#include "app/win32/main_window_win32.h"

#include <optional>
#include <string>
#include <vector>

#include "app/win32/control_window_id.h"
#include "app/win32/drag_items_win32.h"
#include "app/win32/resource_ids.h"
#include "files/win32/unique_handle.h"
#include "ui/win32/system_dpi_win32.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/win32_ids.h"

namespace byteshift::win32 {
namespace {

DWORD mainWindowStyle() {
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  style |= kMainWindow.minimiseButton ? WS_MINIMIZEBOX : 0;
  style |= kMainWindow.maximiseButton ? WS_MAXIMIZEBOX : 0;
  style |= kMainWindow.resizable ? WS_THICKFRAME : 0;
  return style;
}

DWORD controlStyle(const ControlEntry& entry) {
  DWORD style = WS_CHILD | WS_VISIBLE | (entry.tabStop ? WS_TABSTOP : 0);
  if (entry.kind == ControlKind::CheckBox) {
    // Toggles itself before BN_CLICKED, so the handler sees the new state.
    return style | BS_AUTOCHECKBOX | BS_LEFT | BS_VCENTER | BS_MULTILINE;
  }
  return style | BS_PUSHBUTTON;
}

std::wstring modulePath() {
  std::wstring path(MAX_PATH, L'\0');
  constexpr std::size_t kLongestPath = 32768;
  while (path.size() <= kLongestPath) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return {};
    }
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);  // truncated
  }
  return {};
}

bool isPushButton(HWND control) {
  const auto code = SendMessageW(control, WM_GETDLGCODE, 0, 0);
  return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// The shell's drop handle, released however the message is left.
class DropHandle {
 public:
  explicit DropHandle(HDROP drop) : drop_(drop) {}
  ~DropHandle() { DragFinish(drop_); }
  DropHandle(const DropHandle&) = delete;
  DropHandle& operator=(const DropHandle&) = delete;

  HDROP get() const { return drop_; }

 private:
  HDROP drop_;
};

// The control under the drop point, if any; the window itself elsewhere.
std::optional<ControlId> dropTargetOf(HWND window, HDROP drop) {
  POINT point{};
  if (DragQueryPoint(drop, &point) != FALSE) {
    return controlAt(window, point);
  }
  return std::nullopt;  // on the frame
}

// Lets drags from programs of a lower integrity level reach an elevated one:
// the drop message and the two that carry its data across.
void allowDropsFromLowerLevels(HWND window) {
  constexpr UINT kCopyGlobalData = 0x0049;  // WM_COPYGLOBALDATA, named in no header
  for (const UINT message :
       {static_cast<UINT>(WM_DROPFILES), static_cast<UINT>(WM_COPYDATA), kCopyGlobalData}) {
    ChangeWindowMessageFilterEx(window, message, MSGFLT_ALLOW, nullptr);
  }
}

// Windows carries no OLE drag from a program of a lower integrity level into
// an elevated one; only the shell's WM_DROPFILES gets through there.
bool runsElevated() {
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == FALSE) {
    return false;
  }
  const UniqueHandle owned(token);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(owned.get(), TokenElevation, &elevation, sizeof elevation, &size) !=
             FALSE &&
         elevation.TokenIsElevated != 0;
}

}  // namespace

// The module path up to its last "\".
std::filesystem::path Win32WindowPlatform::executableFolder() {
  const std::wstring path = modulePath();
  const std::size_t lastSeparator = path.rfind(L'\\');
  if (lastSeparator == std::wstring::npos) {
    return {};
  }
  std::wstring folder = path.substr(0, lastSeparator);
  // "C:" alone would name the drive's last directory, not its root.
  if (folder.size() == 2 && folder[1] == L':') {
    folder.push_back(L'\\');
  }
  return folder;
}

void Win32WindowPlatform::createHiddenMainWindow(EventBindings& bindings) {
  bindings_ = &bindings;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance_;
  windowClass.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(BYTESHIFT_ICON_ID));
  windowClass.hIconSm = static_cast<HICON>(
      LoadImageW(instance_, MAKEINTRESOURCEW(BYTESHIFT_ICON_ID), IMAGE_ICON,
                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kMainWindowClass;
  windowClass_ = std::make_unique<WindowClassRegistration>(windowClass);

  dpi_ = systemDpi();
  const Size outer = outerSizeAt(dpi_);
  const Point origin =
      centredOrigin(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), dpi_);
  // The handle reaches windowProc as the creation parameter.
  CreateWindowExW(0, kMainWindowClass, toWide(kMainWindow.caption).c_str(), mainWindowStyle(),
                  origin.x, origin.y, outer.width, outer.height, nullptr, nullptr, instance_, this);
  ui_.attachMainWindow(window_.get());
}

void Win32WindowPlatform::createControls(HWND window) {
  const auto font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
  // Last row first: the Tab order then runs 加密, 解密, 关闭启动信息框.
  for (std::size_t row = kControlTable.size(); row-- > 0;) {
    const ControlEntry entry = scaledEntry(kControlTable[row], dpi_);
    if (!entry.onScreen) {
      continue;
    }
    const HWND control = CreateWindowExW(
        0, L"BUTTON", toWide(entry.caption).c_str(), controlStyle(entry), entry.left, entry.top,
        entry.width, entry.height, window,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlWindowId(row))), instance_, nullptr);
    SendMessageW(control, WM_SETFONT, font, FALSE);
    if (entry.kind == ControlKind::CheckBox) {
      ui_.attachToggle(entry.id, controlWindowId(row));
    }
  }
}

void Win32WindowPlatform::showMainWindow() {
  ShowWindow(window_.get(), showCommand_);
  UpdateWindow(window_.get());
}

void Win32WindowPlatform::runEventLoop() {
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(window_.get(), &message) == FALSE) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // Whatever moved the focus: Tab, a click, a dialog that closed.
    makeFocusedButtonDefault();
  }
}

HWND Win32WindowPlatform::firstFocus() const {
  return GetNextDlgTabItem(window_.get(), nullptr, FALSE);
}

// The dialog manager makes the focused push button the default one when Tab
// moves the focus, so that Enter presses it; here that holds from the start
// and after every other move of the focus too. Elsewhere no button is the
// default, and Enter presses none.
void Win32WindowPlatform::makeFocusedButtonDefault() {
  const HWND focus = GetFocus();
  const bool onButton =
      focus != nullptr && IsChild(window_.get(), focus) != FALSE && isPushButton(focus);
  setDefaultButton(onButton ? GetDlgCtrlID(focus) : 0);
}

void Win32WindowPlatform::setDefaultButton(int controlId) {
  defaultButtonId_ = controlId;
  for (std::size_t row = 0; row < kControlTable.size(); ++row) {
    const HWND button = GetDlgItem(window_.get(), controlWindowId(row));
    if (kControlTable[row].kind != ControlKind::PushButton || button == nullptr) {
      continue;
    }
    const bool wanted = controlWindowId(row) == controlId;
    const bool isDefault = (GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    if (wanted != isDefault) {
      SendMessageW(button, BM_SETSTYLE, wanted ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
  }
}

// A click that reaches the window while one of its handler's dialogs is open
// starts nothing: the bindings run one handler at a time.
void Win32WindowPlatform::onClicked(int controlId) {
  const int row = controlId - kFirstControlId;
  if (row < 0 || static_cast<std::size_t>(row) >= kControlTable.size()) {
    return;
  }
  bindings_->run(kControlTable[static_cast<std::size_t>(row)].onClick);
}

void Win32WindowPlatform::onDropFiles(HWND window, HDROP handle) {
  const DropHandle drop(handle);
  runDrop(window, {dropTargetOf(window, drop.get()), droppedFilesOf(drop.get())});
}

void Win32WindowPlatform::runDrop(HWND window, const FileDrop& drop) {
  if (takesNoDrop(window)) {
    return;
  }
  bindings_->drop(drop);
}

// Disabled, it has a command's dialog or progress window up; the bindings
// tell whether a handler runs, and their rule refuses a drop then as well.
bool Win32WindowPlatform::takesNoDrop(HWND window) const {
  return bindings_->commandRunning() || IsWindowEnabled(window) == FALSE;
}

// The OLE target lets the cursor show a refusal; where OLE cannot register
// it, the shell's WM_DROPFILES still brings drops, with every drag shown as
// taken. Both only when elevated, where drags from normal programs come only
// that way: a window that takes files is also sent the drops its target
// refused, which the same rule refuses again. WM_DROPFILES carries only the
// drag's files, so there a file dragged together with a web link or another
// shell item that is no file is taken as a drop of that file alone.
void Win32WindowPlatform::registerDropTarget(HWND window) {
  dropTarget_ = DropTargetRef(
      new DropTarget(window, *bindings_, [this, window] { return takesNoDrop(window); }));
  dropRegistration_ = std::make_unique<DropTargetRegistration>(window, dropTarget_.get());
  if (!dropRegistration_->registered() || runsElevated()) {
    DragAcceptFiles(window, TRUE);
  }
}

LRESULT Win32WindowPlatform::handleMessage(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  if (message == taskbarButtonCreatedMessage()) {
    ui_.taskbarButtonCreated();
    return 0;
  }
  switch (message) {
    case WM_CREATE:
      createControls(window);
      accessibleName_ =
          std::make_unique<AccessibleWindowName>(window, toWide(kMainWindow.accessibleName));
      registerDropTarget(window);
      allowDropsFromLowerLevels(window);
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        onClicked(LOWORD(wParam));
      }
      return 0;
    case WM_DROPFILES:
      onDropFiles(window, reinterpret_cast<HDROP>(wParam));
      return 0;
    case kRunAcceptedDropMessage:
      if (const std::optional<FileDrop> drop =
              dropTarget_ != nullptr ? dropTarget_->takeAcceptedDrop() : std::nullopt) {
        runDrop(window, *drop);
      }
      return 0;
    case WM_SETCURSOR:
      if (ui_.showBusyCursor()) {
        return TRUE;
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        lastFocus_ = GetFocus();
      }
      break;
    case WM_SETFOCUS: {
      // Focus returns to the control that had it, as in a dialog.
      const bool remembered = lastFocus_ != nullptr && IsChild(window, lastFocus_) != FALSE;
      SetFocus(remembered ? lastFocus_ : firstFocus());
      makeFocusedButtonDefault();
      return 0;
    }
    // Asked by the dialog manager when Enter is pressed.
    case DM_GETDEFID:
      return defaultButtonId_ != 0 ? MAKELRESULT(defaultButtonId_, DC_HASDEFID) : 0;
    case DM_SETDEFID:
      setDefaultButton(static_cast<int>(wParam));
      return TRUE;
    case WM_CLOSE:
      // Disabled, it has a modal window or a rewrite running: closing it
      // now would pull their owner away.
      if (IsWindowEnabled(window) == FALSE) {
        return 0;
      }
      break;
    case WM_DESTROY:
      dropRegistration_.reset();
      accessibleName_.reset();
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      window_.forget();
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK Win32WindowPlatform::windowProc(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* const platform = static_cast<Win32WindowPlatform*>(
        reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(platform));
    platform->window_.adopt(window);
  }
  auto* const platform =
      reinterpret_cast<Win32WindowPlatform*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (platform == nullptr) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  // No exception may cross back into the system; a failure stays quiet.
  try {
    return platform->handleMessage(window, message, wParam, lParam);
  } catch (...) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace byteshift::win32
