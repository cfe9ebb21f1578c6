// A port and a host whose every answer is drawn from the fuzzer's input: the
// box replies with random bytes, stays silent or makes the call fail; Escape
// is pressed at random; the pump runs whatever event handler the driver
// installs. Both check, as they go, what no controller may ever do to them.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <functional>
#include <string>

#include "controller/host.h"
#include "link/box_link.h"

namespace tolvek::fuzzing {

/// Prints `what` and aborts, so libFuzzer keeps the input that broke it.
[[noreturn]] void Violated(const std::string& what);
inline void Require(bool holds, const std::string& what) {
  if (!holds) Violated(what);
}

/// What the port and the host share with the driver.
struct Line {
  explicit Line(FuzzedDataProvider& dice) : dice(dice) {}

  FuzzedDataProvider& dice;
  bool port_open = false;
  int opens = 0;

  std::uint32_t now = 0;  ///< the fake tick counter; Sleep moves it
  int passes = 0;         ///< sleeps since the driver's last top-level call
  /// Past this many sleeps in one top-level call Escape reads as held, so
  /// that Pause and WaitForInput must end.
  static constexpr int kPassesBeforeForcedStop = 40;

  std::function<void()> on_pump;  ///< the client's event handler
};

class RandomPort final : public link::Port {
 public:
  explicit RandomPort(Line& line) : line_(line) {}

  bool Open(const std::string& device) override;
  void SetUp() override;
  bool Send(std::span<const std::uint8_t> request) override;
  link::Received Receive(std::span<std::uint8_t> buffer) override;
  void Close() override;

 private:
  Line& line_;
};

class RandomHost final : public Host {
 public:
  explicit RandomHost(Line& line) : line_(line) {}

  void PumpMessages() override;
  bool EscapePressed() override;
  std::uint32_t TickCount() override { return line_.now; }
  void Sleep(std::uint32_t milliseconds) override;

 private:
  Line& line_;
};

}  // namespace tolvek::fuzzing
