// POSIX host: the client's pump and key hooks, a monotonic clock and
// nanosleep.
#include <cerrno>
#include <ctime>

#include "controller/host.h"

namespace tolvek {
namespace {

class PosixHost final : public Host {
 public:
  explicit PosixHost(const HostHooks& hooks) : hooks_(hooks) {}

  void PumpMessages() override {
    if (hooks_.pump) hooks_.pump();
  }

  bool EscapePressed() override { return hooks_.escape_key && hooks_.escape_key(); }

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
};

}  // namespace

std::unique_ptr<Host> MakePlatformHost(const HostHooks& hooks) {
  return std::make_unique<PosixHost>(hooks);
}

}  // namespace tolvek
