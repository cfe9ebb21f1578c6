// CPU time the waits use: they sleep between polls, so a second of waiting
// should cost a small fraction of one core.
#include <sys/resource.h>

#include <chrono>

#include "bench/box.h"
#include "bench/samples.h"
#include "bench/suites.h"

namespace tolvek::bench {
namespace {

constexpr auto kWait = std::chrono::seconds(1);

std::chrono::microseconds ThreadCpuTime() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  const auto micros = [](const timeval& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
  };
  return micros(usage.ru_utime) + micros(usage.ru_stime);
}

/// Runs `wait` repeatedly and reports the CPU time it used per second of
/// waiting, as a percentage of one core.
template <typename Wait>
void CpuPerSecond(benchmark::State& state, Wait&& wait) {
  double cpu_seconds = 0;
  double wall_seconds = 0;
  for (auto _ : state) {
    const auto cpu_start = ThreadCpuTime();
    const auto wall_start = Clock::now();
    wait();
    const std::chrono::duration<double> wall = Clock::now() - wall_start;
    const std::chrono::duration<double> cpu = ThreadCpuTime() - cpu_start;
    state.SetIterationTime(wall.count());
    cpu_seconds += cpu.count();
    wall_seconds += wall.count();
  }
  state.counters["cpu_percent"] = wall_seconds > 0 ? 100 * cpu_seconds / wall_seconds : 0;
}

void PauseCost(benchmark::State& state) {
  const auto ravix = OpenController(state);
  if (!ravix) return;
  CpuPerSecond(state, [&] { ravix->Pause(static_cast<std::int32_t>(std::chrono::milliseconds(kWait).count())); });
}

// Input 3 stays off; the pump hook latches the emergency stop once the
// second is up, which is how a client ends a wait that has no time limit.
void WaitForInputCost(benchmark::State& state) {
  const auto ravix = OpenController(state);
  if (!ravix) return;
  Box().Command("set input 3 0");
  Clock::time_point deadline;
  ravix->SetMessagePump([&] {
    if (Clock::now() >= deadline) ravix->NotHalt(kTrue);
  });
  CpuPerSecond(state, [&] {
    ravix->NotHalt(kFalse);
    deadline = Clock::now() + kWait;
    ravix->WaitForInput(3);
  });
}

}  // namespace

void RegisterWaitingCostBenchmarks() {
  benchmark::RegisterBenchmark("waiting/Pause", PauseCost)->UseManualTime()->Iterations(3);
  benchmark::RegisterBenchmark("waiting/WaitForInput", WaitForInputCost)->UseManualTime()->Iterations(3);
}

}  // namespace tolvek::bench
