#include "drag_data_object.h"

#include <shlobj.h>

#include <cstring>
#include <string>

namespace byteshift::win32::testing {
namespace {

// The DROPFILES block: the header, then the double-NUL-ended wide names.
HGLOBAL dropBlockOf(const std::vector<std::filesystem::path>& files) {
  std::wstring names;
  for (const std::filesystem::path& file : files) {
    names += file.wstring();
    names.push_back(L'\0');
  }
  names.push_back(L'\0');
  DROPFILES header{};
  header.pFiles = sizeof header;
  header.fWide = TRUE;
  const std::size_t size = sizeof header + names.size() * sizeof(wchar_t);
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block == nullptr) {
    return nullptr;
  }
  auto* const bytes = static_cast<char*>(GlobalLock(block));
  std::memcpy(bytes, &header, sizeof header);
  std::memcpy(bytes + sizeof header, names.data(), names.size() * sizeof(wchar_t));
  GlobalUnlock(block);
  return block;
}

HGLOBAL textBlock() {
  constexpr wchar_t kText[] = L"https://example.com/照片.jpg";
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof kText);
  if (block != nullptr) {
    std::memcpy(GlobalLock(block), kText, sizeof kText);
    GlobalUnlock(block);
  }
  return block;
}

class DragData final : public IDataObject {
 public:
  explicit DragData(std::optional<std::vector<std::filesystem::path>> files)
      : files_(std::move(files)) {}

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
    const HGLOBAL block = files_ ? dropBlockOf(*files_) : textBlock();
    if (block == nullptr) {
      return E_OUTOFMEMORY;
    }
    *medium = STGMEDIUM{};
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* /*format*/, STGMEDIUM* /*medium*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    const CLIPFORMAT offered = files_ ? CF_HDROP : CF_UNICODETEXT;
    if (format == nullptr || format->cfFormat != offered || (format->tymed & TYMED_HGLOBAL) == 0) {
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
  ~DragData() = default;

  LONG references_ = 1;
  std::optional<std::vector<std::filesystem::path>> files_;
};

}  // namespace

IDataObject* makeDragData(const std::optional<std::vector<std::filesystem::path>>& files) {
  return new DragData(files);
}

}  // namespace byteshift::win32::testing
