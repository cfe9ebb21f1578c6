/*
 * Keeps one SimBox for the whole process, made on the first call of Box(), and builds the scoped
 * mode changes and the opening of a controller on it.
 */
#include "bench/box.h"

#include <utility>

namespace tolvek::bench {

tolvek::testing::SimBox& Box() {
  static tolvek::testing::SimBox box;
  return box;
}

BoxMode::BoxMode(std::string enter, std::string leave) : leave_(std::move(leave)) {
  Box().Command(enter);
}

BoxMode::~BoxMode() {
  // Destructors are noexcept by default, so an exception that got out would end the program.
  try {
    Box().Command(leave_);
  } catch (...) {
    // The box is gone; the next benchmark will say so.
  }
}

// BoxMode cannot be copied; it is built directly in the caller's object, so the leave command
// waits for that object's end.
BoxMode PacedAt(long baud) { return BoxMode("mode baud " + std::to_string(baud), "mode baud 0"); }

std::unique_ptr<TolvekRavix> OpenController(benchmark::State& state) {
  auto ravix = std::make_unique<TolvekRavix>();
  try {
    ravix->OpenInterface(Box().Device());
  } catch (const Error& error) {
    state.SkipWithError((error.source() + ": " + error.description()).c_str());
    return nullptr;
  }
  return ravix;
}

}  // namespace tolvek::bench
