// A real serial port on the simulated box's pty, and the measuring the link's
// tests need: fresh receive buffers, elapsed times, waiting for the wire log.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/box_link.h"
#include "tests/support/sim_box.h"

namespace tolvek::link {

class PortOnSimBox : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;

  void SetUp() override {
    box_.Reset();
    ASSERT_TRUE(port_->Open(box_.Device())) << box_.Device();
    port_->SetUp();
  }

  void TearDown() override { port_->Close(); }

  struct Timed {
    Received received;
    std::array<std::uint8_t, kProbeBufferSize> buffer{};
    double ms = 0;
  };

  // One receive of up to `count` bytes into a fresh, zeroed buffer.
  Timed ReceiveTimed(std::size_t count) {
    Timed timed;
    const auto start = Clock::now();
    timed.received = port_->Receive(std::span(timed.buffer).first(count));
    timed.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return timed;
  }

  bool Send(std::vector<std::uint8_t> request) { return port_->Send(request); }

  // The box works on its own schedule: its wire log catches up with what
  // the port sent a moment later. Waits for `event` to be logged.
  bool WaitForWire(const std::string& event) {
    const auto give_up = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < give_up) {
      const auto wire = box_.Wire();
      if (std::find(wire.begin(), wire.end(), event) != wire.end()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  testing::SimBox box_;
  std::unique_ptr<Port> port_ = MakeSerialPort();
};

}  // namespace tolvek::link
