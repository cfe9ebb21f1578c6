// The simulated box every benchmark runs against, and the scoped changes
// of its behaviour that a benchmark asks for through its control channel.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "controller/controller.h"

namespace tolvek::bench {

/// The box's control channel: one line per command, answered by data lines
/// and then "ok" or "error <text>".
class ControlChannel {
 public:
  /// Connects to 127.0.0.1 on TOLVEK_SIM_CONTROL; throws std::runtime_error.
  ControlChannel();
  ~ControlChannel();
  ControlChannel(const ControlChannel&) = delete;
  ControlChannel& operator=(const ControlChannel&) = delete;

  /// The box's pty (TOLVEK_SIM_DEVICE).
  std::string Device() const;

  /// Runs `command` on the box; its data lines. Throws on "error ...".
  std::vector<std::string> Command(const std::string& command);

 private:
  std::string ReadLine();

  int socket_;
  std::string pending_;
};

/// The one control connection of this run.
ControlChannel& Box();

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
