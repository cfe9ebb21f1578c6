// Heap allocations per operation once the controller is open: the steady
// state of a control loop should allocate nothing.
#include "bench/allocation_counter.h"
#include "bench/box.h"
#include "bench/suites.h"

namespace tolvek::bench {
namespace {

constexpr benchmark::IterationCount kCalls = 500;

struct Operation {
  const char* name;
  void (*call)(TolvekRavix&);
};

// WaitForInput waits on input 3, which the benchmark switches on first, so
// each call runs one pass.
const Operation kOperations[] = {
    {"GetAnalog(1)", [](TolvekRavix& r) { benchmark::DoNotOptimize(r.GetAnalog(1)); }},
    {"GetInput(3)", [](TolvekRavix& r) { benchmark::DoNotOptimize(r.GetInput(3)); }},
    {"GetInputs", [](TolvekRavix& r) { benchmark::DoNotOptimize(r.GetInputs()); }},
    {"MotorOuts", [](TolvekRavix& r) { benchmark::DoNotOptimize(r.MotorOuts()); }},
    {"SetLamp(3,1)", [](TolvekRavix& r) { r.SetLamp(3, 1); }},
    {"SetLamps(5)", [](TolvekRavix& r) { r.SetLamps(5); }},
    {"SetMotor(2,1)", [](TolvekRavix& r) { r.SetMotor(2, 1); }},
    {"SetMotors(5)", [](TolvekRavix& r) { r.SetMotors(5); }},
    {"LampOuts", [](TolvekRavix& r) { benchmark::DoNotOptimize(r.LampOuts()); }},
    {"Finish(3)", [](TolvekRavix& r) { benchmark::DoNotOptimize(r.Finish(3)); }},
    {"Pause(0)", [](TolvekRavix& r) { r.Pause(0); }},
    {"WaitForInput(3)", [](TolvekRavix& r) { r.WaitForInput(3); }},
};

void CountAllocations(benchmark::State& state, const Operation& operation) {
  const auto ravix = OpenController(state);
  if (!ravix) return;
  Box().Command("set input 3 1");
  operation.call(*ravix);  // anything allocated once, on first use, is not steady state
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    const std::uint64_t before = AllocationCount();
    operation.call(*ravix);
    allocations += AllocationCount() - before;
  }
  Box().Command("set input 3 0");
  state.counters["allocations_per_call"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

}  // namespace

void RegisterAllocationBenchmarks() {
  for (const Operation& operation : kOperations) {
    auto* registered =
        benchmark::RegisterBenchmark((std::string("heap/") + operation.name).c_str(), CountAllocations, operation);
    // The waits sleep a pass per call; fewer of them say as much.
    registered->Iterations(std::string_view(operation.name).starts_with("Pause") ||
                                  std::string_view(operation.name).starts_with("WaitForInput")
                              ? 20
                              : kCalls);
  }
}

}  // namespace tolvek::bench
