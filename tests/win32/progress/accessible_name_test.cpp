// The main window's name for screen readers: an annotation of its client
// object. Wine's oleacc makes the annotation service but keeps no annotation
// (SetHwndPropStr answers E_NOTIMPL), so these cases see the calls through a
// service of their own, and check that without one the window is as before.
#include <gtest/gtest.h>
#include <windows.h>

#include <oleacc.h>

#include <string>
#include <vector>

#include "app/control_table.h"
#include "stand_in_main_window.h"
#include "ui/win32/accessible_name_win32.h"
#include "ui/win32/wide_text.h"
#include "window_probe.h"

namespace byteshift::win32::testing {
namespace {

struct HwndCall {
  HWND window;
  DWORD object;
  DWORD child;
  std::vector<MSAAPROPID> properties;
  std::wstring text;
};

// Records the annotation calls it gets; refuses the others.
class RecordingPropServices final : public IAccPropServices {
 public:
  HRESULT setResult = S_OK;
  std::vector<HwndCall> sets;
  std::vector<HwndCall> clears;
  ULONG references = 0;

  HRESULT WINAPI QueryInterface(REFIID id, void** object) override {
    if (id != IID_IUnknown && id != IID_IAccPropServices) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = this;
    AddRef();
    return S_OK;
  }
  ULONG WINAPI AddRef() override { return ++references; }
  ULONG WINAPI Release() override { return --references; }

  HRESULT WINAPI SetHwndPropStr(HWND window, DWORD object, DWORD child, MSAAPROPID property,
                                LPCWSTR text) override {
    sets.push_back({window, object, child, {property}, text});
    return setResult;
  }
  HRESULT WINAPI ClearHwndProps(HWND window, DWORD object, DWORD child,
                                const MSAAPROPID* properties, int count) override {
    clears.push_back({window, object, child, {properties, properties + count}, {}});
    return S_OK;
  }

  HRESULT WINAPI SetPropValue(const BYTE*, DWORD, MSAAPROPID, VARIANT) override {
    return E_NOTIMPL;
  }
  HRESULT WINAPI SetPropServer(const BYTE*, DWORD, const MSAAPROPID*, int, IAccPropServer*,
                               AnnoScope) override {
    return E_NOTIMPL;
  }
  HRESULT WINAPI ClearProps(const BYTE*, DWORD, const MSAAPROPID*, int) override {
    return E_NOTIMPL;
  }
  HRESULT WINAPI SetHwndProp(HWND, DWORD, DWORD, MSAAPROPID, VARIANT) override { return E_NOTIMPL; }
  HRESULT WINAPI SetHwndPropServer(HWND, DWORD, DWORD, const MSAAPROPID*, int, IAccPropServer*,
                                   AnnoScope) override {
    return E_NOTIMPL;
  }
  HRESULT WINAPI ComposeHwndIdentityString(HWND, DWORD, DWORD, BYTE**, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT WINAPI DecomposeHwndIdentityString(const BYTE*, DWORD, HWND*, DWORD*, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT WINAPI SetHmenuProp(HMENU, DWORD, MSAAPROPID, VARIANT) override { return E_NOTIMPL; }
  HRESULT WINAPI SetHmenuPropStr(HMENU, DWORD, MSAAPROPID, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT WINAPI SetHmenuPropServer(HMENU, DWORD, const MSAAPROPID*, int, IAccPropServer*,
                                    AnnoScope) override {
    return E_NOTIMPL;
  }
  HRESULT WINAPI ClearHmenuProps(HMENU, DWORD, const MSAAPROPID*, int) override {
    return E_NOTIMPL;
  }
  HRESULT WINAPI ComposeHmenuIdentityString(HMENU, DWORD, BYTE**, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT WINAPI DecomposeHmenuIdentityString(const BYTE*, DWORD, HMENU*, DWORD*) override {
    return E_NOTIMPL;
  }
};

// What the factory below hands out; null for a service that cannot be made.
RecordingPropServices* gService = nullptr;

AccPropServicesRef recordingService() {
  if (gService != nullptr) {
    gService->AddRef();
  }
  return AccPropServicesRef(gService);
}

std::wstring mainWindowName() { return toWide(kMainWindow.accessibleName); }

// Its title stays empty, and a click still reaches its handler.
void expectWindowAsBefore(StandInMainWindow& window) {
  EXPECT_EQ(textOf(window.get()), L"");
  const int clicks = window.encryptClicks;
  SendMessageW(window.button(StandInMainWindow::kEncryptButtonId), BM_CLICK, 0, 0);
  EXPECT_EQ(window.encryptClicks, clicks + 1);
}

class AccessibleName : public ::testing::Test {
 protected:
  ComApartment apartment_;
  RecordingPropServices service_;
  StandInMainWindow window_;
  void TearDown() override { gService = nullptr; }
};

TEST_F(AccessibleName, NamesTheClientObjectAndClearsThatNameAtTheEnd) {
  gService = &service_;
  {
    const AccessibleWindowName name(window_.get(), mainWindowName(), recordingService);
    EXPECT_TRUE(name.annotated());
    ASSERT_EQ(service_.sets.size(), 1u);
    const HwndCall& set = service_.sets[0];
    EXPECT_EQ(set.window, window_.get());
    EXPECT_EQ(set.object, static_cast<DWORD>(OBJID_CLIENT));
    EXPECT_EQ(set.child, static_cast<DWORD>(CHILDID_SELF));
    EXPECT_EQ(set.properties, std::vector<MSAAPROPID>{PROPID_ACC_NAME});
    EXPECT_EQ(set.text, L"byteshift");
    EXPECT_TRUE(service_.clears.empty());
    expectWindowAsBefore(window_);
  }
  ASSERT_EQ(service_.clears.size(), 1u);
  const HwndCall& clear = service_.clears[0];
  EXPECT_EQ(clear.window, window_.get());
  EXPECT_EQ(clear.object, static_cast<DWORD>(OBJID_CLIENT));
  EXPECT_EQ(clear.child, static_cast<DWORD>(CHILDID_SELF));
  EXPECT_EQ(clear.properties, std::vector<MSAAPROPID>{PROPID_ACC_NAME});
  EXPECT_EQ(service_.references, 0u);
}

// No service (CoCreateInstance failed), or one that keeps no annotation, as
// Wine's: no name, nothing to clear, nothing held, the window as before.
TEST_F(AccessibleName, WithoutAServiceThatTakesTheNameTheWindowIsAsBefore) {
  for (const bool made : {false, true}) {
    SCOPED_TRACE(made ? "the service refuses" : "no service");
    service_.sets.clear();
    service_.setResult = E_NOTIMPL;
    gService = made ? &service_ : nullptr;
    {
      const AccessibleWindowName name(window_.get(), mainWindowName(), recordingService);
      EXPECT_FALSE(name.annotated());
      EXPECT_EQ(service_.sets.size(), made ? 1u : 0u);
      expectWindowAsBefore(window_);
    }
    EXPECT_TRUE(service_.clears.empty());
    EXPECT_EQ(service_.references, 0u);
  }
}

// The system's service, whatever it answers: where it keeps the name, a
// screen reader's question reads it back.
TEST_F(AccessibleName, TheSystemServiceNamesTheWindowOrLeavesItAsBefore) {
  const AccessibleWindowName name(window_.get(), mainWindowName());
  expectWindowAsBefore(window_);
  if (!name.annotated()) {
    GTEST_SKIP() << "this system keeps no annotation (Wine's oleacc answers E_NOTIMPL)";
  }
  IAccessible* object = nullptr;
  ASSERT_EQ(AccessibleObjectFromWindow(window_.get(), static_cast<DWORD>(OBJID_CLIENT),
                                       IID_IAccessible, reinterpret_cast<void**>(&object)),
            S_OK);
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR text = nullptr;
  EXPECT_EQ(object->get_accName(self, &text), S_OK);
  EXPECT_EQ(std::wstring(text != nullptr ? text : L""), L"byteshift");
  SysFreeString(text);
  object->Release();
}

}  // namespace
}  // namespace byteshift::win32::testing
