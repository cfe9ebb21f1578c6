// tolvek-bench: the benchmark suite. It runs against a simulated box that
// is already running (bench/run starts one): TOLVEK_SIM_DEVICE names its
// pty, TOLVEK_SIM_CONTROL its control port.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench/suites.h"

int main(int argc, char** argv) {
  if (!std::getenv("TOLVEK_SIM_DEVICE") || !std::getenv("TOLVEK_SIM_CONTROL")) {
    std::fputs("tolvek-bench runs beside a simulated box; start it with bench/run\n", stderr);
    return 2;
  }
  using namespace tolvek::bench;
  RegisterSideBySideBenchmarks();
  RegisterLibraryBenchmarks();
  RegisterTimingBenchmarks();
  RegisterWaitingCostBenchmarks();
  RegisterAllocationBenchmarks();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
