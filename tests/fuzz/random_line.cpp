#include "tests/fuzz/random_line.h"

#include <cstdio>
#include <cstdlib>

namespace tolvek::fuzzing {

void Violated(const std::string& what) {
  std::fprintf(stderr, "invariant violated: %s\n", what.c_str());
  std::abort();
}

// Every draw maps 0 to the ordinary outcome, so an input that has run out of
// bytes (the provider then yields zeros) describes a box that just works.

bool RandomPort::Open(const std::string& device) {
  Require(!line_.port_open, "Open over a port still held: its handle would be lost");
  Require(!device.empty(), "Open of an empty device name");
  if (line_.dice.ConsumeIntegralInRange<int>(0, 7) == 7) return false;  // missing or held
  line_.port_open = true;
  ++line_.opens;
  return true;
}

void RandomPort::SetUp() { Require(line_.port_open, "SetUp on a closed port"); }

bool RandomPort::Send(std::span<const std::uint8_t> request) {
  Require(request.size() == 1 || request.size() == 2, "a request of neither one nor two bytes");
  if (!line_.port_open) return false;  // no usable handle, as on a real port
  return line_.dice.ConsumeIntegralInRange<int>(0, 15) != 15;
}

link::Received RandomPort::Receive(std::span<std::uint8_t> buffer) {
  Require(buffer.size() == link::kReplyLength || buffer.size() == link::kProbeReplyLength,
          "a read of neither one reply byte nor the probe's twelve");
  if (!line_.port_open) return {false, 0};
  switch (line_.dice.ConsumeIntegralInRange<int>(0, 7)) {
    case 5:
    case 6: return {true, 0};  // silent box: the time-outs expired
    case 7: return {false, 0};  // the read call itself failed
    default: break;
  }
  const std::size_t count = line_.dice.ConsumeIntegralInRange<std::size_t>(1, buffer.size());
  for (std::size_t i = 0; i < count; ++i) buffer[i] = line_.dice.ConsumeIntegral<std::uint8_t>();
  return {true, count};
}

void RandomPort::Close() { line_.port_open = false; }

void RandomHost::PumpMessages() {
  // A copy: the handler may replace itself while it runs.
  if (auto handler = line_.on_pump) handler();
}

bool RandomHost::EscapePressed() {
  if (line_.passes > Line::kPassesBeforeForcedStop) return true;
  return line_.dice.ConsumeIntegralInRange<int>(0, 31) == 31;
}

void RandomHost::Sleep(std::uint32_t milliseconds) {
  ++line_.passes;
  // At least the time asked for; sometimes much more, as on a busy machine,
  // so that long pauses can run out before the forced stop.
  const auto extra = line_.dice.ConsumeIntegralInRange<std::uint32_t>(0, 1u << 24);
  line_.now += milliseconds + extra;
}

}  // namespace tolvek::fuzzing
