// The library's operations on the same pty, through TolvekRavix.
#include <chrono>
#include <thread>

#include "bench/box.h"
#include "bench/samples.h"
#include "bench/suites.h"

namespace tolvek::bench {
namespace {

struct Operation {
  const char* name;
  void (*call)(TolvekRavix&);
  bool only_queues;  // sends a request without a reply: the write returns once queued
};

const Operation kOperations[] = {
    {"GetAnalog(1)", [](TolvekRavix& r) { benchmark::DoNotOptimize(r.GetAnalog(1)); }, false},
    {"GetInput(3)", [](TolvekRavix& r) { benchmark::DoNotOptimize(r.GetInput(3)); }, false},
    {"SetLamp(3,1)", [](TolvekRavix& r) { r.SetLamp(3, 1); }, true},
    {"SetMotors(5)", [](TolvekRavix& r) { r.SetMotors(5); }, true},
    {"LampOuts", [](TolvekRavix& r) { benchmark::DoNotOptimize(r.LampOuts()); }, false},
};

// At the wire's pace a lamp change is paid for by the exchange after it,
// so it is timed together with one.
const Operation kPacedOperations[] = {
    kOperations[0],
    kOperations[1],
    {"SetLamp(3,1)+GetInput(3)",
     [](TolvekRavix& r) {
       r.SetLamp(3, 1);
       benchmark::DoNotOptimize(r.GetInput(3));
     },
     false},
};

void Run(benchmark::State& state, const Operation& operation, long baud) {
  // Opened unpaced: the bytes of the previous controller's close, still on
  // a paced line, would otherwise hold up the presence probe.
  const auto ravix = OpenController(state);
  if (!ravix) return;
  const BoxMode paced = PacedAt(baud);
  TimeEachCall(state, [&] { operation.call(*ravix); });
  if (operation.only_queues) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void Register(const Operation& operation, long baud) {
  auto* registered = benchmark::RegisterBenchmark((Group(baud) + "Tolvek " + operation.name).c_str(),
                                                 Run, operation, baud);
  registered->UseManualTime();
  if (operation.only_queues) registered->Iterations(kQueuedWrites);
  if (baud != kBareLine) registered->Iterations(kPacedCalls);
}

}  // namespace

void RegisterLibraryBenchmarks() {
  for (const Operation& operation : kOperations) Register(operation, kBareLine);
  for (const Operation& operation : kPacedOperations) Register(operation, kWireBaud);
}

}  // namespace tolvek::bench
