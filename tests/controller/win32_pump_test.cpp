// The Win32 host's pump: a message posted to one of the thread's windows is
// dispatched during Pause, and its window procedure may stop the controller.
#include <windows.h>

#include "controller/host.h"
#include "tests/controller/controller_fixture.h"

namespace tolvek::testing {
namespace {

constexpr UINT kStopMessage = WM_APP + 1;

LRESULT CALLBACK StopWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kStopMessage) {
    auto* ravix = reinterpret_cast<TolvekRavix*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    ravix->NotHalt(kTrue);
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// A message-only window whose procedure latches the stop of `ravix`.
class StopWindow {
 public:
  explicit StopWindow(TolvekRavix& ravix) {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = StopWindowProc;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = "TolvekPumpTest";
    RegisterClassA(&window_class);
    window_ = CreateWindowExA(0, "TolvekPumpTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              window_class.hInstance, nullptr);
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&ravix));
  }
  ~StopWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  StopWindow(const StopWindow&) = delete;
  StopWindow& operator=(const StopWindow&) = delete;

  HWND handle() const { return window_; }

 private:
  HWND window_ = nullptr;
};

TEST(Win32PumpTest, APostedMessageIsDispatchedDuringPauseAndItsHandlerEndsThePause) {
  auto line = std::make_shared<FakeLine>();
  line->Answer(kProbe, {0x00});
  HostHooks hooks;
  TolvekRavix ravix(std::make_unique<FakePort>(line), MakePlatformHost(hooks));
  ravix.OpenInterface(COM1);
  line->ClearWrites();

  StopWindow window(ravix);
  ASSERT_NE(window.handle(), nullptr);
  ASSERT_TRUE(PostMessageA(window.handle(), kStopMessage, 0, 0));
  const DWORD start = GetTickCount();
  ravix.Pause(10000);
  EXPECT_LT(GetTickCount() - start, 5000u);  // ended by the handler, not the time
  EXPECT_EQ(ravix.NotHalt(), kTrue);
  EXPECT_EQ(line->writes, (Writes{kLampsOff, kMotorsOff}));
}

}  // namespace
}  // namespace tolvek::testing
