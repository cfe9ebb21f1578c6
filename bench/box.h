// The simulated box every benchmark runs against, and the scoped changes
// of its behaviour that a benchmark asks for through its control channel
// (the tests' client of it).
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "controller/controller.h"
#include "tests/support/sim_box.h"

namespace tolvek::bench {

/// The one control connection of this run.
tolvek::testing::SimBox& Box();

/// Sends `enter` to the box now and `leave` when the scope ends, so a
/// benchmark that stops early still leaves the box as it found it.
class BoxMode {
 public:
  BoxMode(std::string enter, std::string leave);
  ~BoxMode();
  BoxMode(const BoxMode&) = delete;
  BoxMode& operator=(const BoxMode&) = delete;

 private:
  std::string leave_;
};

/// Paces the box's bytes at `baud` 8N1 for the scope; 0 leaves it unpaced.
BoxMode PacedAt(long baud);

/// A controller opened on the box, or nothing (and the benchmark marked
/// as failed with the error's text) when it cannot be opened.
std::unique_ptr<TolvekRavix> OpenController(benchmark::State& state);

}  // namespace tolvek::bench
