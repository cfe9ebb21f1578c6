// Time-outs and waits against their nominal times, each over repeated runs.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "bench/box.h"
#include "bench/samples.h"
#include "bench/suites.h"
#include "link/box_link.h"

namespace tolvek::bench {
namespace {

using std::chrono::milliseconds;

constexpr std::array<std::uint8_t, 2> kAnalogRequest{0x28, 0x01};
constexpr std::array<std::uint8_t, 1> kProbeRequest{0x5A};

/// Times the receive alone: the time-outs count from the read call.
void TimeReceive(benchmark::State& state, std::span<const std::uint8_t> request, std::size_t reply_length) {
  const auto port = link::MakeSerialPort();
  if (!port->Open(Box().Device())) {
    state.SkipWithError("the box's pty does not open");
    return;
  }
  port->SetUp();
  Samples samples(static_cast<std::size_t>(state.max_iterations));
  std::array<std::uint8_t, link::kProbeBufferSize> buffer{};
  for (auto _ : state) {
    if (!port->Send(request)) {
      state.SkipWithError("send failed");
      break;
    }
    const auto start = Clock::now();
    const link::Received received = port->Receive(std::span(buffer).first(reply_length));
    const auto elapsed = Clock::now() - start;
    if (!received.ok) {
      state.SkipWithError("receive failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    samples.Add(elapsed);
  }
  port->Close();
  samples.Report(state);
}

void SilentRead(benchmark::State& state) {
  const BoxMode silent("mode silent", "mode normal");
  TimeReceive(state, kAnalogRequest, link::kReplyLength);
}

void SilentProbe(benchmark::State& state) {
  const BoxMode silent("mode silent", "mode normal");
  TimeReceive(state, kProbeRequest, link::kProbeReplyLength);
}

// The box answers the probe with one byte and falls silent: the read ends
// when the gap after that byte exceeds the interval time-out.
void InterByteGap(benchmark::State& state) { TimeReceive(state, kProbeRequest, link::kProbeReplyLength); }

void PauseOverrun(benchmark::State& state) {
  constexpr auto kPause = milliseconds(100);
  const auto ravix = OpenController(state);
  if (!ravix) return;
  Samples samples(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) {
    const auto start = Clock::now();
    ravix->Pause(static_cast<std::int32_t>(kPause.count()));
    const auto overrun = Clock::now() - start - kPause;
    state.SetIterationTime(std::chrono::duration<double>(overrun).count());
    samples.Add(overrun);
  }
  samples.Report(state);
}

// A second thread switches input 3 on at a moment that moves across the
// poll pass from run to run; the reaction counts from the moment the
// switch command left for the box, so it errs on the long side.
void WaitForInputReaction(benchmark::State& state) {
  const auto ravix = OpenController(state);
  if (!ravix) return;
  Samples samples(static_cast<std::size_t>(state.max_iterations));
  int run = 0;
  for (auto _ : state) {
    Box().Command("set input 3 0");
    const auto delay = milliseconds(20 + (run++ * 7) % 25);
    Clock::time_point switched;
    std::thread switcher([&] {
      std::this_thread::sleep_for(delay);
      switched = Clock::now();
      Box().Command("set input 3 1");
    });
    ravix->WaitForInput(3);
    const auto returned = Clock::now();
    switcher.join();
    const auto reaction = returned - switched;
    state.SetIterationTime(std::chrono::duration<double>(reaction).count());
    samples.Add(reaction);
  }
  Box().Command("set input 3 0");
  samples.Report(state);
}

}  // namespace

void RegisterTimingBenchmarks() {
  benchmark::RegisterBenchmark("timing/silent one-byte read", SilentRead)->UseManualTime()->Iterations(30);
  benchmark::RegisterBenchmark("timing/silent probe", SilentProbe)->UseManualTime()->Iterations(20);
  benchmark::RegisterBenchmark("timing/inter-byte gap", InterByteGap)->UseManualTime()->Iterations(30);
  benchmark::RegisterBenchmark("timing/Pause(100) overrun", PauseOverrun)->UseManualTime()->Iterations(20);
  benchmark::RegisterBenchmark("timing/WaitForInput reaction", WaitForInputReaction)
      ->UseManualTime()
      ->Iterations(20);
}

}  // namespace tolvek::bench
