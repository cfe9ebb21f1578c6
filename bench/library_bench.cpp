// The library's operations that have no peer to run in turn with: a call
// without an exchange, and at the wire's pace a lamp change, which is paid
// for by the exchange after it and so is timed together with one.
#include "bench/box.h"
#include "bench/samples.h"
#include "bench/suites.h"

namespace tolvek::bench {
namespace {

void LampOuts(benchmark::State& state) {
  const auto ravix = OpenController(state);
  if (!ravix) return;
  TimeEachCall(state, [&] { benchmark::DoNotOptimize(ravix->LampOuts()); });
}

void PacedLampThenQuery(benchmark::State& state) {
  const BoxMode paced = PacedAt(kWireBaud);
  const auto ravix = OpenController(state);
  if (!ravix) return;
  TimeEachCall(state, [&] {
    ravix->SetLamp(3, 1);
    benchmark::DoNotOptimize(ravix->GetInput(3));
  });
}

}  // namespace

void RegisterLibraryBenchmarks() {
  benchmark::RegisterBenchmark("pty/Tolvek LampOuts", LampOuts)->UseManualTime();
  benchmark::RegisterBenchmark((Group(kWireBaud) + "Tolvek SetLamp(3,1)+GetInput(3)").c_str(), PacedLampThenQuery)
      ->UseManualTime()
      ->Iterations(kPacedCalls);
}

}  // namespace tolvek::bench
