// Injected host services for the controller's unit tests: a clock that moves
// only when the controller sleeps, an Escape key the test presses, and a pump
// that runs the client's event handler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "controller/host.h"

namespace tolvek::testing {

/// The test's side of a FakeHost; shared, so it outlives the controller.
struct FakeDesk {
  // --- Clock ------------------------------------------------------------
  std::uint32_t now = 0;               ///< the tick counter; wraps like the real one
  std::vector<std::uint32_t> sleeps;   ///< every Sleep's length

  // --- Escape key -------------------------------------------------------
  /// Counts as pressed for the next query only, as a short press does.
  void PressEscapeOnce() { ++presses_pending; }
  void HoldEscape(bool down) { escape_held = down; }

  bool escape_held = false;
  int presses_pending = 0;
  int key_queries = 0;

  // --- Pump -------------------------------------------------------------
  /// The client's event handler, run at every pump step with the number of
  /// that step (1 for the first). It may call into the controller.
  std::function<void(int pump)> on_pump;
  int pumps = 0;
};

class FakeHost final : public Host {
 public:
  explicit FakeHost(std::shared_ptr<FakeDesk> desk) : desk_(std::move(desk)) {}

  void PumpMessages() override;
  bool EscapePressed() override;
  std::uint32_t TickCount() override { return desk_->now; }
  void Sleep(std::uint32_t milliseconds) override;

 private:
  std::shared_ptr<FakeDesk> desk_;
};

}  // namespace tolvek::testing
