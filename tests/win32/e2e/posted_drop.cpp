#include "posted_drop.h"

#include <shlobj.h>

#include <cstring>
#include <string>

#include "app_process.h"

namespace byteshift::e2e {
namespace {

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
}  // namespace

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

}  // namespace byteshift::e2e
