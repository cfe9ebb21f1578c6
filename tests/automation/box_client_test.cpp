// An early-bound C++ client of Tolvek.dll against the simulated box: the
// argument errors of an open controller, and what a client's window sees
// when its event handlers run inside Pause's message pump.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/automation/com_client.h"
#include "tests/support/sim_box.h"

namespace tolvek::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class OpenObject : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.Reset();
    ASSERT_TRUE(dll_.Loaded());
    object_ = dll_.Create();
    ASSERT_TRUE(object_);
    ASSERT_HRESULT_SUCCEEDED(object_->OpenInterface(static_cast<rvxPort>(box_.ComNumber())));
    box_.ClearWire();
  }

  SimBox box_;
  ComApartment apartment_;
  TolvekDll dll_;
  ComPtr<_TolvekRavix> object_;
};

struct ArgumentError {
  const char* name;
  std::function<HRESULT(_TolvekRavix&)> call;
  HRESULT status;
  const wchar_t* source;
  const wchar_t* description;
};

TEST_F(OpenObject, ArgumentErrorsSendNothing) {
  const std::vector<ArgumentError> errors = {
      {"SetLamp(9, 1)", [](auto& r) { return r.SetLamp(As<rvxDigOut>(9), rvxOn); },
       static_cast<HRESULT>(0x800A0009), L"Tolvek.TolvekRavix", L"Subscript out of range"},
      {"SetLamp(0, 1)", [](auto& r) { return r.SetLamp(As<rvxDigOut>(0), rvxOn); },
       static_cast<HRESULT>(0x800A0009), L"Tolvek.TolvekRavix", L"Subscript out of range"},
      {"SetLamps(256)", [](auto& r) { return r.SetLamps(256); }, static_cast<HRESULT>(0x800A0005),
       L"Tolvek.TolvekRavix", L"Invalid procedure call or argument"},
      {"SetMotor(1, 3)", [](auto& r) { return r.SetMotor(rvxMA, As<rvxDir>(3)); },
       static_cast<HRESULT>(0x800A7531), L"Tolvek.SetMotor", L"Ravix Problem"},
  };
  for (const ArgumentError& error : errors) {
    SCOPED_TRACE(error.name);
    const ErrorRecord record = TakeError(error.call(*object_.Get()));
    EXPECT_EQ(record.status, error.status);
    ASSERT_TRUE(record.has_info);
    EXPECT_EQ(record.guid, IID__TolvekRavix);
    EXPECT_EQ(record.source, error.source);
    EXPECT_EQ(record.description, error.description);
  }
  EXPECT_THAT(box_.Wire(), IsEmpty());
}

TEST_F(OpenObject, FinalReleaseSwitchesOffAndReleasesThePort) {
  ASSERT_HRESULT_SUCCEEDED(object_->SetLamps(129));
  object_.Reset();
  EXPECT_THAT(box_.Wire(), ElementsAre("> 14 81", "> 14 00", "> 0a 00"));

  ComPtr<_TolvekRavix> next = dll_.Create();
  EXPECT_HRESULT_SUCCEEDED(next->OpenInterface(static_cast<rvxPort>(box_.ComNumber())));
}

// A hidden window whose timer runs one client action from inside the pump.
class TimerWindow {
 public:
  explicit TimerWindow(std::function<void()> action) : action_(std::move(action)) {
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = &TimerWindow::Procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"TolvekTestTimerWindow";
    RegisterClassW(&window_class);
    // Message-only: never shown, and no display needed.
    window_ = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                              nullptr, window_class.hInstance, nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~TimerWindow() { DestroyWindow(window_); }
  TimerWindow(const TimerWindow&) = delete;
  TimerWindow& operator=(const TimerWindow&) = delete;

  bool Created() const { return window_ != nullptr; }
  void Start(UINT milliseconds) { SetTimer(window_, 1, milliseconds, nullptr); }
  int Fired() const { return fired_; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_TIMER) {
      auto* self = reinterpret_cast<TimerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      KillTimer(window, 1);
      ++self->fired_;
      self->action_();
      return 0;
    }
    return DefWindowProcW(window, message, w, l);
  }

  std::function<void()> action_;
  HWND window_ = nullptr;
  int fired_ = 0;
};

using Clock = std::chrono::steady_clock;

TEST_F(OpenObject, TimerHandlerSettingNotHaltEndsPauseAtTheNextStopCheck) {
  TimerWindow window([&] { object_->put_NotHalt(VARIANT_TRUE); });
  ASSERT_TRUE(window.Created());
  window.Start(100);

  const Clock::time_point start = Clock::now();
  ASSERT_HRESULT_SUCCEEDED(object_->Pause(2000));
  const auto elapsed = Clock::now() - start;

  EXPECT_EQ(window.Fired(), 1);
  // The pause ends far short of its 2000 ms (slack for a loaded machine).
  EXPECT_LT(elapsed, std::chrono::milliseconds(1500));
  EXPECT_THAT(box_.Wire(), ElementsAre("> 14 00", "> 0a 00"));
}

// A timer handler holds the client's only reference and drops it while
// `pause` runs; the object lives on until the call returns, then closes
// (outputs off again) and lets the DLL go.
void ExpectTheObjectOutlivesItsLastReferenceDuring(
    ComPtr<_TolvekRavix>& object, SimBox& box, TolvekDll& dll,
    const std::function<HRESULT(_TolvekRavix&)>& pause) {
  _TolvekRavix* raw = object.Get();
  TimerWindow window([&] {
    raw->put_NotHalt(VARIANT_TRUE);
    object.Reset();
  });
  ASSERT_TRUE(window.Created());
  window.Start(100);

  EXPECT_HRESULT_SUCCEEDED(pause(*raw));

  EXPECT_EQ(window.Fired(), 1);
  EXPECT_FALSE(object);
  EXPECT_THAT(box.Wire(), ElementsAre("> 14 00", "> 0a 00", "> 14 00", "> 0a 00"));
  EXPECT_EQ(dll.CanUnloadNow(), S_OK);
}

TEST_F(OpenObject, TimerHandlerDroppingTheLastReferenceDuringPause) {
  ExpectTheObjectOutlivesItsLastReferenceDuring(object_, box_, dll_,
                                                [](_TolvekRavix& raw) { return raw.Pause(2000); });
}

// The same through IDispatch: the type information's Invoke is still at
// work when the member returns, so the object must outlast it too.
TEST_F(OpenObject, TimerHandlerDroppingTheLastReferenceDuringALateBoundPause) {
  ExpectTheObjectOutlivesItsLastReferenceDuring(object_, box_, dll_, [](_TolvekRavix& raw) {
    VARIANT milliseconds;
    VariantInit(&milliseconds);
    milliseconds.vt = VT_I4;
    milliseconds.lVal = 2000;
    DISPPARAMS arguments{&milliseconds, nullptr, 1, 0};
    constexpr DISPID kPause = 0x6003000B;
    return raw.Invoke(kPause, IID_NULL, 0, DISPATCH_METHOD, &arguments, nullptr, nullptr, nullptr);
  });
}

}  // namespace
}  // namespace tolvek::testing
