// The control channel's line protocol, parsed without any I/O so that the
// command line, the timeline and the socket all share one grammar:
//
//   set input N 0|1 | set inputs B | set analog N V | set motors B
//   mode normal | silent | silent-after-probe | late MS | extra HEX.. |
//        garbage | hangup N | baud RATE
//   at MS COMMAND | state | wire | clear | reset | back
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/simbox/box.h"

namespace tolvek::simbox {

struct ControlCommand {
  enum class Verb { kSetInput, kSetInputs, kSetAnalog, kSetMotors, kMode, kBaud, kAt, kState, kWire, kClear, kReset, kBack };

  Verb verb = Verb::kState;
  int number = 0;     ///< input or analog number
  int value = 0;      ///< bit, byte or reading
  FaultMode mode;     ///< kMode
  std::uint32_t baud = 0;  ///< kBaud; 0 is an unpaced line
  std::chrono::milliseconds delay{0};  ///< kAt
  std::string then;                     ///< kAt: the command to run then
};

struct ParsedControl {
  std::optional<ControlCommand> command;
  std::string error;  ///< why there is no command
};

ParsedControl ParseControl(std::string_view line);

/// Bytes written as hex pairs, optionally separated by spaces, commas or
/// colons ("aa bb", "aa,bb", "aabb"). Nothing for malformed text.
std::optional<Bytes> ParseHexBytes(std::string_view text);

/// A number in decimal or, with a 0x prefix, in hex.
std::optional<long long> ParseNumber(std::string_view text);

/// Carries out the commands that concern only the box: the set commands on
/// its state and the fault modes. False for every other command.
bool ApplyToBox(Box& box, const ControlCommand& command);

/// The set commands alone, for building a start-up state.
bool ApplyToState(BoxState& state, const ControlCommand& command);

}  // namespace tolvek::simbox
