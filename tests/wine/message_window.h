// A hidden message-only window whose messages go to a handler the test
// gives. It needs no desktop, so it works under Wine without a display.
#pragma once

#include <windows.h>

#include <functional>
#include <utility>

namespace tolvek::testing {

class MessageWindow {
 public:
  /// Runs for every message at or above WM_APP and for WM_TIMER.
  using Handler = std::function<void(UINT message)>;

  explicit MessageWindow(Handler handler) : handler_(std::move(handler)) {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = Procedure;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = kClassName;
    RegisterClassA(&window_class);  // fails harmlessly when already registered
    window_ = CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              window_class.hInstance, this);
  }
  ~MessageWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  HWND handle() const noexcept { return window_; }

 private:
  static constexpr const char* kClassName = "TolvekTestMessageWindow";

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* creation = reinterpret_cast<const CREATESTRUCTA*>(lparam);
      SetWindowLongPtrA(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self != nullptr && (message >= WM_APP || message == WM_TIMER)) {
      self->handler_(message);
      return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
  }

  Handler handler_;
  HWND window_ = nullptr;
};

}  // namespace tolvek::testing
