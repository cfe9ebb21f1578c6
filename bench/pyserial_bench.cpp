// The same exchange through pyserial, run by the Debian Python that
// python3-serial installs for. The script times each call itself, so the
// interpreter's start-up stays out of the figure.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/box.h"
#include "bench/samples.h"
#include "bench/suites.h"

namespace tolvek::bench {
namespace {

constexpr int kCalls = 5000;

std::string Python() {
  const char* chosen = std::getenv("TOLVEK_BENCH_PYTHON");
  return chosen ? chosen : "/usr/bin/python3";
}

struct PipeCloser {
  // pclose also waits for the command to end, so no child is left behind.
  void operator()(FILE* pipe) const { pclose(pipe); }
};

// Runs the script once per iteration. Its first output line becomes the label, each later line is
// one call's time in microseconds, and the median of those stands for the whole iteration.
void PyserialExchange(benchmark::State& state, long baud) {
  const BoxMode paced = PacedAt(baud);
  const int calls = baud == kBareLine ? kCalls : static_cast<int>(kPacedCalls);
  const std::string command = Python() + " " TOLVEK_BENCH_DIR "/pyserial_exchange.py '" + Box().Device() +
                              "' " + std::to_string(calls);
  Samples samples(static_cast<std::size_t>(calls));
  for (auto _ : state) {
    const std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    char line[128];
    // popen starts a shell, so an interpreter that is missing does not give a null pipe; it shows
    // as end of input on this first read.
    if (!pipe || !std::fgets(line, sizeof line, pipe.get())) {
      state.SkipWithError(("cannot run " + command).c_str());
      break;
    }
    std::string versions = line;
    if (!versions.empty() && versions.back() == '\n') versions.pop_back();
    state.SetLabel(versions);
    while (std::fgets(line, sizeof line, pipe.get())) {
      samples.Add(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::micro>(std::atof(line))));
    }
    if (samples.Count() == 0) {
      state.SkipWithError("pyserial: the box did not answer");
      break;
    }
    // The median is in microseconds and the iteration time in seconds: 250 becomes 0.00025.
    state.SetIterationTime(samples.Median() / 1e6);
  }
  samples.Report(state);
}

}  // namespace

void RegisterPyserialBenchmarks() {
  for (const long baud : {kBareLine, kWireBaud}) {
    // One iteration already holds a full run of calls, 5000 on the bare pty or 200 at 9600 baud; a
    // second would start the interpreter again.
    benchmark::RegisterBenchmark((Group(baud) + "pyserial exchange").c_str(), PyserialExchange, baud)
        ->UseManualTime()
        ->Iterations(1);
  }
}

}  // namespace tolvek::bench
