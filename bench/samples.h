// Per-call durations of one benchmark, reported as median and worst: a
// round trip through a pty is at the scheduler's mercy, so the mean says
// little and the median says what a call costs.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <exception>
#include <vector>

namespace tolvek::bench {

using Clock = std::chrono::steady_clock;

class Samples {
 public:
  /// Room for `expected` samples is taken now, so that adding one inside a
  /// timed loop never allocates.
  explicit Samples(std::size_t expected) { microseconds_.reserve(expected); }

  void Add(Clock::duration elapsed) {
    microseconds_.push_back(std::chrono::duration<double, std::micro>(elapsed).count());
  }

  std::size_t Count() const { return microseconds_.size(); }

  /// In the order they were added (until Median() reorders them).
  const std::vector<double>& Microseconds() const { return microseconds_; }

  double Median() {
    if (microseconds_.empty()) return 0;
    const auto middle = microseconds_.begin() + static_cast<std::ptrdiff_t>(microseconds_.size() / 2);
    std::nth_element(microseconds_.begin(), middle, microseconds_.end());
    return *middle;
  }

  double Worst() const {
    return microseconds_.empty() ? 0 : *std::max_element(microseconds_.begin(), microseconds_.end());
  }

  /// Counters the table is made from: median_us and worst_us.
  void Report(benchmark::State& state) {
    state.counters["median_us"] = Median();
    state.counters["worst_us"] = Worst();
  }

 private:
  std::vector<double> microseconds_;
};

/// Times every call of `call` on its own and feeds the times to Google
/// Benchmark (manual time) and to the median and worst counters. A call
/// that throws ends the benchmark as failed, with the exception's text.
template <typename Call>
void TimeEachCall(benchmark::State& state, Call&& call) {
  Samples samples(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) {
    const auto start = Clock::now();
    try {
      call();
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      break;
    }
    const auto elapsed = Clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    samples.Add(elapsed);
  }
  samples.Report(state);
}

}  // namespace tolvek::bench
