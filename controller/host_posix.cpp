// POSIX host: the client's pump hook, Escape from the client's key hook or
// else the X11 keyboard, a monotonic clock and nanosleep.
#include <dlfcn.h>

#include <cerrno>
#include <ctime>

#include "controller/host.h"

namespace tolvek {
namespace {

// The Escape key as the X server sees it. libX11 is loaded at run time, so
// the library neither builds nor runs against it; without libX11 or without
// a display the key never counts.
//
// X11 only tells whether a key is down now. Unlike the Win32 key state it
// keeps no "pressed since the last query", so a press that begins and ends
// between two stop checks goes unseen.
//
// Should the X server go away while connected, Xlib's default I/O error
// handler ends the process. No handler of our own is installed: it would
// be process-wide state that belongs to the client's toolkit.
class X11Escape {
 public:
  X11Escape() = default;
  X11Escape(const X11Escape&) = delete;
  X11Escape& operator=(const X11Escape&) = delete;

  ~X11Escape() {
    if (display_ != nullptr) close_display_(display_);
    if (library_ != nullptr) dlclose(library_);
  }

  bool Down() {
    if (!tried_) Connect();
    if (display_ == nullptr) return false;
    char keys[32] = {};
    query_keymap_(display_, keys);
    const unsigned byte = escape_ / 8u;
    const unsigned bit = escape_ % 8u;
    return (static_cast<unsigned char>(keys[byte]) >> bit & 1u) != 0;
  }

 private:
  // The few entry points used, declared here so that no X11 header is
  // needed: a Display is only ever passed back to the library.
  using Display = void;
  using OpenDisplay = Display* (*)(const char* name);
  using CloseDisplay = int (*)(Display* display);
  using KeysymToKeycode = unsigned char (*)(Display* display, unsigned long keysym);
  using QueryKeymap = int (*)(Display* display, char keys[32]);
  static constexpr unsigned long kEscapeKeysym = 0xFF1B;

  template <typename Function>
  Function Symbol(const char* name) {
    return reinterpret_cast<Function>(dlsym(library_, name));
  }

  // Tried once: a display that is not there at the first stop check is
  // not looked for again on every poll.
  void Connect() {
    tried_ = true;
    library_ = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (library_ == nullptr) return;
    const auto open_display = Symbol<OpenDisplay>("XOpenDisplay");
    close_display_ = Symbol<CloseDisplay>("XCloseDisplay");
    const auto keysym_to_keycode = Symbol<KeysymToKeycode>("XKeysymToKeycode");
    query_keymap_ = Symbol<QueryKeymap>("XQueryKeymap");
    if (!open_display || !close_display_ || !keysym_to_keycode || !query_keymap_) return;

    Display* display = open_display(nullptr);  // $DISPLAY
    if (display == nullptr) return;
    escape_ = keysym_to_keycode(display, kEscapeKeysym);
    if (escape_ == 0) {  // no Escape key on this keyboard
      close_display_(display);
      return;
    }
    display_ = display;
  }

  bool tried_ = false;
  void* library_ = nullptr;
  Display* display_ = nullptr;
  CloseDisplay close_display_ = nullptr;
  QueryKeymap query_keymap_ = nullptr;
  unsigned char escape_ = 0;
};

class PosixHost final : public Host {
 public:
  explicit PosixHost(const HostHooks& hooks) : hooks_(hooks) {}

  // Through copies: a handler may replace the hook that is running it.
  void PumpMessages() override {
    if (const auto pump = hooks_.pump) pump();
  }

  // The client's own key state, when it gives one, is the whole answer: a
  // toolkit that grabs the keyboard knows better than the X server.
  bool EscapePressed() override {
    if (const auto escape_key = hooks_.escape_key) return escape_key();
    return x11_escape_.Down();
  }

  std::uint32_t TickCount() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000u;
    return static_cast<std::uint32_t>(ms);  // wraps like the Win32 counter
  }

  void Sleep(std::uint32_t milliseconds) override {
    timespec left{static_cast<time_t>(milliseconds / 1000u),
                  static_cast<long>(milliseconds % 1000u) * 1'000'000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

 private:
  const HostHooks& hooks_;
  X11Escape x11_escape_;
};

}  // namespace

std::unique_ptr<Host> MakePlatformHost(const HostHooks& hooks) {
  return std::make_unique<PosixHost>(hooks);
}

}  // namespace tolvek
