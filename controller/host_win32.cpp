// Win32 host: the thread's message queue, the system-wide key state,
// GetTickCount and Sleep.
#include <windows.h>

#include "controller/host.h"

namespace tolvek {
namespace {

class Win32Host final : public Host {
 public:
  void PumpMessages() override {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // The client's own loop must still see it, to end.
        PostQuitMessage(static_cast<int>(message.wParam));
        return;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  // Non-zero in any bit: down now, or pressed since the previous query.
  bool EscapePressed() override { return GetAsyncKeyState(VK_ESCAPE) != 0; }

  std::uint32_t TickCount() override { return GetTickCount(); }

  void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }
};

}  // namespace

std::unique_ptr<Host> MakePlatformHost(const HostHooks&) { return std::make_unique<Win32Host>(); }

}  // namespace tolvek
