/*
 * Reads the argument words once, left to right, into a CommandLine of options and steps. The
 * option loop and the step parser move the same cursor, so a step takes the words it needs and the
 * loop goes on behind them. What cannot be read is thrown as UsageError, which ends the parse with
 * no partial result.
 */
#include "tools/ravix-term/command_line.h"

#include <charconv>
#include <cstddef>
#include <cstdint>

#include "controller/controller.h"

namespace ravix_term {

using tolvek::rvxLeft;
using tolvek::rvxOff;
using tolvek::rvxOn;
using tolvek::rvxRight;

// The sign comes off before the prefix is looked for, so "-0x10" gives -16. A bare "0x" leaves no
// digits and yields nullopt.
std::optional<std::int32_t> ParseNumber(std::string_view text) {
  int base = 10;
  bool negative = false;
  if (text.starts_with('-')) {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars stops at the first character that is no digit, so "12ab" is caught only by
  // comparing end with the end of the text.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (negative) value = -value;
  // Checked in 64 bits and after the sign is applied: 2147483648 passes only as -2147483648, and
  // 0xFFFFFFFF is refused instead of wrapping to -1.
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

namespace {

// Reads the words of one step after another, each with its own complaint.
class Words {
 public:
  explicit Words(const std::vector<std::string_view>& words) : words_(words) {}

  bool More() const { return next_ < words_.size(); }

  std::string_view Take(std::string_view what) {
    if (next_ >= words_.size()) throw UsageError{"missing " + std::string(what)};
    return words_[next_++];
  }

  std::int32_t Number(std::string_view what) {
    const std::string_view word = Take(what);
    const std::optional<std::int32_t> number = ParseNumber(word);
    if (!number) throw UsageError{std::string(what) + " must be a number, not '" + std::string(word) + "'"};
    return *number;
  }

 private:
  // Refers to the caller's vector, which must outlive this object.
  const std::vector<std::string_view>& words_;
  std::size_t next_ = 0;
};

std::int32_t LampState(std::string_view word) {
  if (word == "on" || word == "1") return rvxOn;
  if (word == "off" || word == "0") return rvxOff;
  throw UsageError{"a lamp is 'on' or 'off', not '" + std::string(word) + "'"};
}

std::int32_t Direction(std::string_view word) {
  if (word == "left") return rvxLeft;
  if (word == "right") return rvxRight;
  if (word == "stop" || word == "off") return rvxOff;
  throw UsageError{"a motor runs 'left' or 'right' or is 'stop'ped, not '" + std::string(word) + "'"};
}

// The caller has already taken the name. Numbers are not checked for range here, so "lamp 9 on"
// parses.
Step ParseStep(std::string_view name, Words& words) {
  using Kind = Step::Kind;
  if (name == "probe") return {Kind::Probe};
  if (name == "lamp") {
    // Taken in a statement of its own: the number must leave the cursor before the state does.
    const std::int32_t lamp = words.Number("lamp number");
    return {Kind::Lamp, lamp, LampState(words.Take("lamp state (on or off)"))};
  }
  if (name == "lamps") return {Kind::Lamps, words.Number("lamp mask")};
  if (name == "motor") {
    const std::int32_t motor = words.Number("motor number");
    return {Kind::Motor, motor, Direction(words.Take("motor direction (left, right or stop)"))};
  }
  if (name == "motors") return {Kind::Motors, words.Number("motor byte")};
  if (name == "input") return {Kind::Input, words.Number("input number")};
  if (name == "inputs") return {Kind::Inputs};
  if (name == "analog") return {Kind::Analog, words.Number("analog input number")};
  if (name == "reset") return {Kind::Reset};
  if (name == "pause") return {Kind::Pause, words.Number("milliseconds")};
  if (name == "watch") return {Kind::Watch};
  throw UsageError{"unknown command '" + std::string(name) + "' (see --help)"};
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) {
  CommandLine line;
  Words words(arguments);
  while (words.More()) {
    const std::string_view word = words.Take("command");
    // Parsing goes on after --help and --version, so a bad word behind them still raises
    // UsageError.
    if (word == "--help" || word == "-h") {
      line.help = true;
    } else if (word == "--version") {
      line.version = true;
    } else if (word == "--port") {
      line.port = words.Number("port number after --port");
    } else if (word == "--device") {
      line.device = std::string(words.Take("device path after --device"));
    } else if (word.starts_with("-") && !ParseNumber(word)) {
      // A word such as "-5" reads as a number, so it goes to ParseStep and is refused there as an
      // unknown command.
      throw UsageError{"unknown option '" + std::string(word) + "' (see --help)"};
    } else {
      line.steps.push_back(ParseStep(word, words));
    }
  }
  if (line.port && line.device) throw UsageError{"give either --port or --device, not both"};
  if (!line.help && !line.version && line.steps.empty()) throw UsageError{"no command given (see --help)"};
  return line;
}

}  // namespace ravix_term
