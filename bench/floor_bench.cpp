// The floor: bare write, poll and read on the same pty, in this binary.
#include <array>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "bench/box.h"
#include "bench/raw_line.h"
#include "bench/samples.h"
#include "bench/suites.h"

namespace tolvek::bench {
namespace {

constexpr std::array<std::uint8_t, 2> kAnalogRequest{0x28, 0x01};
constexpr std::array<std::uint8_t, 2> kLampRequest{0x14, 0x04};

void FloorExchange(benchmark::State& state, long baud) {
  // Declared before the line, so the pace is put back only after the line has closed, also when
  // opening it fails.
  const BoxMode paced = PacedAt(baud);
  try {
    RawLine line(Box().Device());
    std::uint8_t reply = 0;
    TimeEachCall(state, [&] {
      // Anything but 1 means no reply byte came; throwing stops the run before the wait is counted
      // as a sample.
      if (line.Exchange(kAnalogRequest, reply) != 1) throw std::runtime_error("the box did not answer");
    });
  } catch (const std::system_error& error) {
    // Errors from a timed call do not reach this, since TimeEachCall catches them itself; it
    // serves the opening of the line.
    state.SkipWithError(error.what());
  }
}

void FloorWrite(benchmark::State& state) {
  try {
    RawLine line(Box().Device());
    TimeEachCall(state, [&] { line.Write(kLampRequest); });
  } catch (const std::system_error& error) {
    state.SkipWithError(error.what());
  }
  // Lets the box take the queued bytes before the next benchmark runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace

void RegisterFloorBenchmarks() {
  for (const long baud : {kBareLine, kWireBaud}) {
    auto* registered =
        benchmark::RegisterBenchmark((Group(baud) + "floor exchange").c_str(), FloorExchange, baud);
    registered->UseManualTime();
    // On the bare pty Google Benchmark picks the count itself.
    if (baud != kBareLine) registered->Iterations(kPacedCalls);
  }
  // The fixed count bounds what is queued: 2000 calls of two bytes make 4000 bytes.
  benchmark::RegisterBenchmark("pty/floor write", FloorWrite)->UseManualTime()->Iterations(kQueuedWrites);
}

}  // namespace tolvek::bench
