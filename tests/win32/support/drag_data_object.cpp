/*
 * Builds an in-memory IDataObject that offers chosen clipboard formats, as a drag source would.
 * The contents are turned into one block of bytes per format when the object is made, and stay
 * unchanged from then on. A request is first matched against those formats, then answered with a
 * fresh global memory copy, so the stored bytes are never handed out themselves. Formats can't be
 * enumerated: a drop target has to ask for each one it knows.
 */
#include "drag_data_object.h"

#include <shlobj.h>

#include <cstring>
#include <map>
#include <string>

namespace byteshift::win32::testing {
namespace {

using Block = std::string;  // the bytes of one format

// Copies the value's raw bytes, so it suits only plain types without pointers or owned memory; the
// width written is that of the argument's type.
template <typename Value>
void append(Block& block, const Value& value) {
  block.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void appendText(Block& block, const std::wstring& text) {
  // The added one takes in the terminating NUL that c_str() guarantees: "ab" gives 6 bytes with a
  // 2-byte wchar_t.
  block.append(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
}

// The DROPFILES block: the header, then the double-NUL-ended wide names.
Block dropFilesOf(const std::vector<std::filesystem::path>& files) {
  DROPFILES header{};
  // The names begin right after the header, at this offset from the block's start.
  header.pFiles = sizeof header;
  header.fWide = TRUE;
  Block block;
  append(block, header);
  for (const std::filesystem::path& file : files) {
    appendText(block, file.wstring());
  }
  // Each name brought its own NUL; this extra one ends the list. With no files it is all that
  // follows the header.
  append(block, L'\0');
  return block;
}

// A CIDA: the count, the offsets of the parent folder's ID list and of each
// item's, then the lists themselves, each ended by an empty ID.
Block shellIdListOf(UINT count, UINT claimed) {
  constexpr USHORT kEnd = 0;
  // The count, the parent's offset and one offset per item come before the lists. For 2 items that
  // is 4 * 4 = 16 bytes, so the parent's list is at 16 and the items' at 18 and 24, each item
  // taking 6 bytes.
  const std::size_t head = sizeof(UINT) * (count + 2);
  Block lists;
  std::vector<UINT> offsets;
  offsets.push_back(static_cast<UINT>(head));  // the parent: the desktop, an empty list
  append(lists, kEnd);
  for (UINT item = 0; item < count; ++item) {
    offsets.push_back(static_cast<UINT>(head + lists.size()));
    constexpr USHORT kIdSize = 4;  // the size field and two bytes of the item's own
    append(lists, kIdSize);
    append(lists, static_cast<USHORT>(item));
    append(lists, kEnd);
  }
  Block block;
  // Only this field takes the claimed number; offsets and lists follow the real count, so the two
  // can disagree on purpose.
  append(block, claimed);
  for (const UINT offset : offsets) {
    append(block, offset);
  }
  return block + lists;
}

Block fileDescriptorsOf(UINT count) {
  Block block;
  append(block, count);
  for (UINT file = 0; file < count; ++file) {
    FILEDESCRIPTORW descriptor{};
    const std::wstring name = L"链接 " + std::to_wstring(file + 1) + L".url";
    // copy() writes no NUL; the zeroed descriptor supplies it, which is why the last element is
    // left alone.
    name.copy(descriptor.cFileName, MAX_PATH - 1);
    append(block, descriptor);
  }
  return block;
}

// Registering the same name again yields the same number, so a target that registers it finds this
// format.
CLIPFORMAT registered(const wchar_t* name) {
  return static_cast<CLIPFORMAT>(RegisterClipboardFormatW(name));
}

std::map<CLIPFORMAT, Block> formatsOf(const DragContents& contents) {
  std::map<CLIPFORMAT, Block> formats;
  if (contents.files) {
    formats[CF_HDROP] = dropFilesOf(*contents.files);
  }
  if (contents.text) {
    appendText(formats[CF_UNICODETEXT], *contents.text);
  }
  if (contents.url) {
    appendText(formats[registered(L"UniformResourceLocatorW")], *contents.url);
  }
  if (contents.ansiUrl) {
    // The narrow address gets its NUL here, while the URI list below goes in exactly as given.
    formats[registered(L"UniformResourceLocator")] = *contents.ansiUrl + '\0';
  }
  if (contents.uriList) {
    formats[registered(L"text/uri-list")] = *contents.uriList;
  }
  if (contents.mozillaUrls) {
    appendText(formats[registered(L"text/x-moz-url")], *contents.mozillaUrls);
  }
  if (contents.shellItems) {
    formats[registered(L"Shell IDList Array")] = shellIdListOf(
        *contents.shellItems, contents.shellItemsClaimed.value_or(*contents.shellItems));
  }
  if (contents.virtualFiles) {
    formats[registered(L"FileGroupDescriptorW")] = fileDescriptorsOf(*contents.virtualFiles);
  }
  return formats;
}

HGLOBAL globalCopyOf(const Block& bytes) {
  // A movable block of size 0 would be created discarded, with nothing to lock, so empty contents
  // still get one byte.
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
  if (block != nullptr) {
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
  }
  return block;
}

class DragData final : public IDataObject {
 public:
  explicit DragData(const DragContents& contents) : formats_(formatsOf(contents)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDataObject)) {
      *object = static_cast<IDataObject*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&references_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the member is gone once the object deletes itself.
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) {
      delete this;
    }
    return static_cast<ULONG>(left);
  }

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    const HRESULT offered = QueryGetData(format);
    if (offered != S_OK) {
      return offered;
    }
    // The lookup can't miss, as QueryGetData has just found the format.
    const HGLOBAL block = globalCopyOf(formats_.at(format->cfFormat));
    if (block == nullptr) {
      return E_OUTOFMEMORY;
    }
    *medium = STGMEDIUM{};
    // The cleared medium has no pUnkForRelease, so the receiver owns the block and frees it with
    // ReleaseStgMedium.
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* /*format*/, STGMEDIUM* /*medium*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    if (format == nullptr || !formats_.contains(format->cfFormat) ||
        (format->tymed & TYMED_HGLOBAL) == 0) {
      return DV_E_FORMATETC;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* /*in*/, FORMATETC* out) override {
    out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* /*format*/, STGMEDIUM* /*medium*/,
                                    BOOL /*release*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD /*direction*/, IEnumFORMATETC** formats) override {
    *formats = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* /*format*/, DWORD /*flags*/, IAdviseSink* /*sink*/,
                                    DWORD* /*connection*/) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD /*connection*/) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** advises) override {
    *advises = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  // Private, so that the object can't be put on the stack or deleted from outside: it ends through
  // Release.
  ~DragData() = default;

  // Starts at 1 for the maker, who must call Release once when done.
  LONG references_ = 1;
  std::map<CLIPFORMAT, Block> formats_;
};

}  // namespace

IDataObject* makeDragData(const DragContents& contents) { return new DragData(contents); }

// An empty list still offers CF_HDROP, with no names in it; only an absent one gives the text
// drag.
IDataObject* makeDragData(const std::optional<std::vector<std::filesystem::path>>& files) {
  DragContents contents;
  if (files) {
    contents.files = files;
  } else {
    contents.text = L"https://example.com/照片.jpg";
  }
  return makeDragData(contents);
}

}  // namespace byteshift::win32::testing
