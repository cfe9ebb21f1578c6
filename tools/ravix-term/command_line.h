// What ravix-term was asked to do: where the box is and the steps to run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravix_term {

struct Step {
  enum class Kind {
    Probe, Lamp, Lamps, Motor, Motors, Input, Inputs, Analog, Reset, Pause, Watch,
  };
  Kind kind;
  std::int32_t number = 0;  ///< lamp, motor, input or analog number; mask; milliseconds
  std::int32_t value = 0;   ///< lamp state (rvxOn, rvxOff) or motor direction
};

struct CommandLine {
  std::optional<std::int32_t> port;  ///< --port N: COM<N>
  std::optional<std::string> device;  ///< --device PATH
  bool help = false;
  bool version = false;
  std::vector<Step> steps;
};

/// Parses the arguments after the program name. Raises UsageError with a
/// message for the user on anything it cannot read; nothing has been sent
/// to the box by then.
CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);

struct UsageError {
  std::string message;
};

/// A decimal or 0x-prefixed hexadecimal number within a signed 32-bit long.
std::optional<std::int32_t> ParseNumber(std::string_view text);

}  // namespace ravix_term
