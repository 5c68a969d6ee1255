#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

namespace byteshift::win32 {

// Builds a DLGTEMPLATE in memory, so a dialog needs no resource script.
// Coordinates are dialog units.
class DialogTemplate {
 public:
  struct Box {
    short x;
    short y;
    short width;
    short height;
  };

  // The dialog itself, in the given font (DS_SETFONT is added).
  DialogTemplate(DWORD style, std::wstring_view title, Box box, WORD pointSize,
                 std::wstring_view typeface);

  // Predefined window classes for addItem.
  static constexpr WORD kButton = 0x0080;
  static constexpr WORD kEdit = 0x0081;
  static constexpr WORD kStatic = 0x0082;

  void addItem(WORD windowClass, DWORD style, Box box, WORD id, std::wstring_view text);

  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void addWord(WORD word) { words_.push_back(word); }
  void addDword(DWORD value);
  void addBox(Box box);
  void addText(std::wstring_view text);
  void alignToDword();

  std::vector<WORD> words_;
};

}  // namespace byteshift::win32
