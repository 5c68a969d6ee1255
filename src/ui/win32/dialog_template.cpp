#include "ui/win32/dialog_template.h"

namespace byteshift::win32 {
namespace {

// The item count is the fifth WORD of a DLGTEMPLATE.
constexpr std::size_t kItemCountWord = 4;

}  // namespace

DialogTemplate::DialogTemplate(DWORD style, std::wstring_view title, Box box, WORD pointSize,
                               std::wstring_view typeface) {
  addDword(style | DS_SETFONT);
  addDword(0);  // extended style
  addWord(0);   // item count, raised by addItem
  addBox(box);
  addWord(0);  // no menu
  addWord(0);  // the standard dialog class
  addText(title);
  addWord(pointSize);
  addText(typeface);
}

void DialogTemplate::addItem(WORD windowClass, DWORD style, Box box, WORD id,
                             std::wstring_view text) {
  alignToDword();
  addDword(style | WS_CHILD | WS_VISIBLE);
  addDword(0);  // extended style
  addBox(box);
  addWord(id);
  addWord(0xffff);  // a predefined class follows as an atom
  addWord(windowClass);
  addText(text);
  addWord(0);  // no creation data
  ++words_[kItemCountWord];
}

void DialogTemplate::addDword(DWORD value) {
  addWord(LOWORD(value));
  addWord(HIWORD(value));
}

void DialogTemplate::addBox(Box box) {
  for (const short value : {box.x, box.y, box.width, box.height}) {
    addWord(static_cast<WORD>(value));
  }
}

void DialogTemplate::addText(std::wstring_view text) {
  words_.insert(words_.end(), text.begin(), text.end());
  addWord(0);
}

void DialogTemplate::alignToDword() {
  if (words_.size() % 2 != 0) {
    addWord(0);
  }
}

}  // namespace byteshift::win32
