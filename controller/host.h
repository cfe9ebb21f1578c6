// Services of the host platform that the controller's operations call on:
// the message pump, the Escape key, the millisecond tick counter and sleep.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace tolvek {

class Host {
 public:
  virtual ~Host() = default;

  /// Lets the calling thread process every pending window message or host
  /// event, then returns. Client event handlers may run in here.
  virtual void PumpMessages() = 0;

  /// True when Escape is down now or was pressed since the previous query.
  virtual bool EscapePressed() = 0;

  /// Milliseconds since an arbitrary start; wraps after 2^32.
  virtual std::uint32_t TickCount() = 0;

  /// Suspends the calling thread for at least `milliseconds`.
  virtual void Sleep(std::uint32_t milliseconds) = 0;
};

/// Hooks through which a client plugs its event loop into hosts that have no
/// thread message queue of their own. Empty hooks do nothing.
struct HostHooks {
  std::function<void()> pump;        ///< runs the client's pending events
  std::function<bool()> escape_key;  ///< the client's own Escape state
};

/// The platform's services. Hosts that use hooks read them from `hooks`
/// on every call, so a client may change them at any time; `hooks` must
/// outlive the host.
std::unique_ptr<Host> MakePlatformHost(const HostHooks& hooks);

}  // namespace tolvek
