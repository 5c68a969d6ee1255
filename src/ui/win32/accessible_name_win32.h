#pragma once

#include <windows.h>

#include <oleacc.h>

#include <memory>
#include <string_view>

namespace byteshift::win32 {

// The calling thread in a single-threaded COM apartment for as long as this
// lives; a thread already in another apartment is left as it was.
class ComApartment {
 public:
  ComApartment();
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT result_;
};

struct ComRelease {
  void operator()(IUnknown* object) const { object->Release(); }
};
using AccPropServicesRef = std::unique_ptr<IAccPropServices, ComRelease>;

// How the annotation service is made: the system's, or a test's own.
using MakeAccPropServices = AccPropServicesRef (*)();
AccPropServicesRef systemAccPropServices();

// A name for screen readers on a window whose title stays empty: an
// annotation of the window's client object, cleared when this ends (before
// the window is gone). Where the service cannot be made or refuses, the
// window has no name and nothing else changes.
class AccessibleWindowName {
 public:
  AccessibleWindowName(HWND window, std::wstring_view name,
                       MakeAccPropServices make = systemAccPropServices);
  ~AccessibleWindowName();
  AccessibleWindowName(const AccessibleWindowName&) = delete;
  AccessibleWindowName& operator=(const AccessibleWindowName&) = delete;

  bool annotated() const { return services_ != nullptr; }

 private:
  HWND window_;
  // Held only once the name is set.
  AccPropServicesRef services_;
};

}  // namespace byteshift::win32
