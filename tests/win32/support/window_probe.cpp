#include "window_probe.h"

#include <cwchar>

namespace byteshift::win32::testing {
namespace {

// Generous: a loaded machine can keep a healthy program from answering at once.
constexpr UINT kAnswerLimitMs = 5000;

struct WindowSearch {
  DWORD processId;
  std::vector<HWND> found;
};

BOOL CALLBACK collectProcessWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<WindowSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->processId) {
    search->found.push_back(window);
  }
  return TRUE;
}

bool sameClass(HWND window, std::wstring_view className) {
  return _wcsicmp(classNameOf(window).c_str(), std::wstring(className).c_str()) == 0;
}

struct DescendantSearch {
  std::wstring_view className;
  HWND found;
};

BOOL CALLBACK stopAtClass(HWND child, LPARAM context) {
  auto* search = reinterpret_cast<DescendantSearch*>(context);
  if (sameClass(child, search->className)) {
    search->found = child;
    return FALSE;
  }
  return TRUE;
}

std::vector<HWND> topLevelWindows(DWORD processId) {
  WindowSearch search{processId, {}};
  EnumWindows(collectProcessWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

std::optional<LRESULT> sendBounded(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  if (SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kAnswerLimitMs,
                          &result) == 0) {
    return std::nullopt;
  }
  return static_cast<LRESULT>(result);
}

std::vector<HWND> visibleTopLevelWindows(DWORD processId) {
  std::vector<HWND> visible;
  for (HWND window : topLevelWindows(processId)) {
    if (IsWindowVisible(window)) {
      visible.push_back(window);
    }
  }
  return visible;
}

HWND findTopLevelWindow(DWORD processId, std::wstring_view className) {
  for (HWND window : topLevelWindows(processId)) {
    if (sameClass(window, className)) {
      return window;
    }
  }
  return nullptr;
}

HWND findDialog(DWORD processId, std::wstring_view caption) {
  for (HWND window : visibleTopLevelWindows(processId)) {
    if (sameClass(window, L"#32770") && textOf(window) == caption) {
      return window;
    }
  }
  return nullptr;
}

std::wstring classNameOf(HWND window) {
  wchar_t name[256] = {};
  const int length = GetClassNameW(window, name, 256);
  return std::wstring(name, static_cast<std::size_t>(length > 0 ? length : 0));
}

std::wstring textOf(HWND window) {
  const auto length = sendBounded(window, WM_GETTEXTLENGTH, 0, 0);
  if (!length || *length <= 0) {
    return {};
  }
  std::wstring text(static_cast<std::size_t>(*length) + 1, L'\0');
  const auto copied = sendBounded(window, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                                  reinterpret_cast<LPARAM>(text.data()));
  text.resize(copied ? static_cast<std::size_t>(*copied) : 0);
  return text;
}

bool setTextOf(HWND window, std::wstring_view text) {
  const std::wstring terminated(text);
  const auto result =
      sendBounded(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(terminated.c_str()));
  return result && *result == TRUE;
}

HWND findDescendant(HWND parent, std::wstring_view className) {
  DescendantSearch search{className, nullptr};
  EnumChildWindows(parent, stopAtClass, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> childrenOf(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

std::vector<std::wstring> staticTextsOf(HWND parent) {
  std::vector<std::wstring> texts;
  for (HWND child : childrenOf(parent)) {
    if (sameClass(child, L"Static")) {
      texts.push_back(textOf(child));
    }
  }
  return texts;
}

POINT centreOf(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

bool postClick(HWND button) { return PostMessageW(button, BM_CLICK, 0, 0) != 0; }

std::optional<bool> isChecked(HWND checkBox) {
  const auto state = sendBounded(checkBox, BM_GETCHECK, 0, 0);
  if (!state) {
    return std::nullopt;
  }
  return *state == BST_CHECKED;
}

bool answersMessages(HWND window) { return sendBounded(window, WM_NULL, 0, 0).has_value(); }

}  // namespace byteshift::win32::testing
