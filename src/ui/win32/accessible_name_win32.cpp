#include "ui/win32/accessible_name_win32.h"

#include <string>

namespace byteshift::win32 {

ComApartment::ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}

ComApartment::~ComApartment() {
  // S_FALSE too: each successful call is matched by one CoUninitialize.
  if (SUCCEEDED(result_)) {
    CoUninitialize();
  }
}

AccPropServicesRef systemAccPropServices() {
  IAccPropServices* services = nullptr;
  const HRESULT result =
      CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                       reinterpret_cast<void**>(&services));
  return AccPropServicesRef(SUCCEEDED(result) ? services : nullptr);
}

AccessibleWindowName::AccessibleWindowName(HWND window, std::wstring_view name,
                                           MakeAccPropServices make)
    : window_(window) {
  AccPropServicesRef services = make();
  const std::wstring text(name);
  if (services != nullptr &&
      SUCCEEDED(services->SetHwndPropStr(window_, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                         PROPID_ACC_NAME, text.c_str()))) {
    services_ = std::move(services);
  }
}

AccessibleWindowName::~AccessibleWindowName() {
  if (services_ != nullptr) {
    const MSAAPROPID name = PROPID_ACC_NAME;
    services_->ClearHwndProps(window_, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &name, 1);
  }
}

}  // namespace byteshift::win32
