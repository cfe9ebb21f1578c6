/*
 * Turns one line of text into a checked command, and carries out those commands that touch only
 * the box. The line is split into words, the first word picks a parser, and each parser tests word
 * count and ranges, so a returned command can be applied without further checks. Failure comes
 * back as an error text with no command, never as an exception of the parser's own. Delayed
 * commands are kept as text and parsed once in advance, which makes the grammar recursive.
 * Commands for the line, the log or the timeline are only described here and left to the caller.
 */
#include "tools/simbox/control.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace tolvek::simbox {

namespace {

using Verb = ControlCommand::Verb;

std::vector<std::string_view> Words(std::string_view line) {
  // The words are views into the line, so they are valid only as long as its text is.
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    std::size_t end = at;
    while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// The text after the first `count` words, as typed.
std::string_view Rest(std::string_view line, std::size_t count) {
  std::size_t at = 0;
  // The loop makes one pass more than there are words to skip; the last pass only steps over
  // blanks. For "at 300  set input 3 1" and a count of 2 the result is "set input 3 1".
  for (std::size_t word = 0; word <= count; ++word) {
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    if (word == count) break;
    while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) ++at;
  }
  return line.substr(at);
}

std::optional<long long> InRange(std::string_view text, long long low, long long high) {
  const auto number = ParseNumber(text);
  // Both bounds are allowed values. Text that is no number and a number out of range look the same
  // to the caller.
  if (!number || *number < low || *number > high) return std::nullopt;
  return number;
}

ParsedControl Fail(std::string error) { return {std::nullopt, std::move(error)}; }
ParsedControl Ok(ControlCommand command) { return {std::move(command), {}}; }

ParsedControl ParseSet(const std::vector<std::string_view>& words) {
  ControlCommand command;
  // A missing word becomes empty text, which matches no name and so ends at the usage message.
  const std::string_view what = words.size() > 1 ? words[1] : "";
  if (what == "input" && words.size() == 4) {
    const auto number = InRange(words[2], 1, kInputCount);
    const auto bit = InRange(words[3], 0, 1);
    if (!number || !bit) return Fail("usage: set input 1..8 0|1");
    command.verb = Verb::kSetInput;
    command.number = static_cast<int>(*number);
    command.value = static_cast<int>(*bit);
    return Ok(command);
  }
  if (what == "analog" && words.size() == 4) {
    const auto number = InRange(words[2], 1, kAnalogCount);
    const auto value = InRange(words[3], 0, 255);
    if (!number || !value) return Fail("usage: set analog 1..4 0..255");
    command.verb = Verb::kSetAnalog;
    command.number = static_cast<int>(*number);
    command.value = static_cast<int>(*value);
    return Ok(command);
  }
  // These two set a whole byte and carry no number, so they share one branch and differ only in
  // the verb.
  if ((what == "inputs" || what == "motors") && words.size() == 3) {
    const auto value = InRange(words[2], 0, 255);
    if (!value) return Fail("usage: set inputs|motors 0..255");
    command.verb = what == "inputs" ? Verb::kSetInputs : Verb::kSetMotors;
    command.value = static_cast<int>(*value);
    return Ok(command);
  }
  return Fail("usage: set input N 0|1 | set inputs B | set analog N V | set motors B");
}

ParsedControl ParseMode(const std::vector<std::string_view>& words, std::string_view line) {
  ControlCommand command;
  command.verb = Verb::kMode;
  const std::string_view name = words.size() > 1 ? words[1] : "";
  const bool bare = words.size() == 2;
  // The one number of the modes that take one; -1 when there is none.
  long long number = -1;
  // The same upper limit holds for milliseconds, request counts and baud rates. Bad or negative
  // input ends up as -1, while 0 stays a valid number, as "mode baud 0" needs.
  if (words.size() == 3) number = InRange(words[2], 0, 3'600'000).value_or(-1);
  const bool numbered = number >= 0;
  // A fresh command already holds the normal fault mode, so there is nothing to fill in.
  if (name == "normal" && bare) return Ok(command);
  if (name == "silent" && bare) {
    command.mode.fault = Fault::kSilent;
    return Ok(command);
  }
  if (name == "silent-after-probe" && bare) {
    command.mode.fault = Fault::kSilentAfterProbe;
    return Ok(command);
  }
  if (name == "garbage" && bare) {
    command.mode.fault = Fault::kGarbage;
    return Ok(command);
  }
  if (name == "late" && numbered) {
    command.mode.fault = Fault::kLate;
    command.mode.late = std::chrono::milliseconds(number);
    return Ok(command);
  }
  if (name == "hangup" && numbered) {
    command.mode.fault = Fault::kHangUp;
    command.mode.hang_up_after = static_cast<unsigned>(number);
    return Ok(command);
  }
  if (name == "baud" && numbered) {
    // Baud is written as a mode but gets its own verb, since pacing is not part of FaultMode:
    // setting it leaves the current fault alone.
    command.verb = Verb::kBaud;
    command.baud = static_cast<std::uint32_t>(number);
    return Ok(command);
  }
  if (name == "extra" && words.size() > 2) {
    // Takes the raw rest of the line rather than one word, because the bytes may be separated by
    // blanks: "mode extra aa bb" gives 0xAA and 0xBB.
    auto bytes = ParseHexBytes(Rest(line, 2));
    if (!bytes || bytes->empty()) return Fail("usage: mode extra HEX..");
    command.mode.fault = Fault::kExtra;
    command.mode.extra = std::move(*bytes);
    return Ok(command);
  }
  return Fail(
      "usage: mode normal | silent | silent-after-probe | late MS | extra HEX.. | garbage | "
      "hangup N | baud RATE");
}

ParsedControl ParseAt(const std::vector<std::string_view>& words, std::string_view line) {
  const auto delay = words.size() > 2 ? InRange(words[1], 0, 3'600'000) : std::nullopt;
  if (!delay) return Fail("usage: at MS COMMAND");
  ControlCommand command;
  command.verb = Verb::kAt;
  command.delay = std::chrono::milliseconds(*delay);
  // Copied into a string, because the command outlives the line it was cut from.
  command.then = std::string(Rest(line, 2));
  // Checked now, so a mistyped timeline fails where it is given rather
  // than silently at its time.
  const auto later = ParseControl(command.then);
  // The inner command may itself be an "at"; each level uses up two words, so the recursion ends.
  if (!later.command) return Fail(later.error);
  return Ok(command);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // The cast matters: tolower is undefined for negative values, which a plain char can hold.
  const int lower = std::tolower(static_cast<unsigned char>(c));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<long long> ParseNumber(std::string_view text) {
  int base = 10;
  // A lone "0x" is too short for this branch; it is read as decimal, stops at the x and is refused
  // below.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text has to be used up, so "12ab" fails. A leading minus is accepted, which leaves
  // negative numbers for the callers to rule out.
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<Bytes> ParseHexBytes(std::string_view text) {
  Bytes bytes;
  // Holds the first digit of a pair, or -1 between pairs. For "1f" it becomes 1, then the f
  // completes 1 * 16 + 15 = 31.
  int high = -1;
  for (const char c : text) {
    if (c == ' ' || c == ',' || c == ':' || c == '\t') {
      if (high >= 0) return std::nullopt;  // a lone digit
      continue;
    }
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0) return std::nullopt;
  // Empty text or separators alone give an empty list, not a failure; a caller that needs bytes
  // must test for that.
  return bytes;
}

ParsedControl ParseControl(std::string_view line) {
  const auto words = Words(line);
  if (words.empty()) return Fail("empty command");
  const std::string_view verb = words[0];
  if (verb == "set") return ParseSet(words);
  if (verb == "mode") return ParseMode(words, line);
  if (verb == "at") return ParseAt(words, line);
  static constexpr std::pair<std::string_view, Verb> kBareVerbs[] = {
      {"state", Verb::kState}, {"wire", Verb::kWire}, {"clear", Verb::kClear},
      {"reset", Verb::kReset}, {"back", Verb::kBack},
  };
  for (const auto& [name, bare] : kBareVerbs) {
    if (verb != name) continue;
    if (words.size() != 1) return Fail(std::string(name) + " takes no arguments");
    ControlCommand command;
    command.verb = bare;
    return Ok(command);
  }
  return Fail("unknown command: " + std::string(verb));
}

bool ApplyToState(BoxState& state, const ControlCommand& command) {
  switch (command.verb) {
    case Verb::kSetInput: {
      // Relies on the number being 1..8, as ParseSet ensures. Input 3 gives bit 0b100, which is
      // then set or cleared without touching the other inputs.
      const auto bit = static_cast<std::uint8_t>(1u << (command.number - 1));
      state.inputs = static_cast<std::uint8_t>(command.value ? state.inputs | bit : state.inputs & ~bit);
      return true;
    }
    case Verb::kSetInputs: state.inputs = static_cast<std::uint8_t>(command.value); return true;
    case Verb::kSetAnalog:
      state.analog[static_cast<std::size_t>(command.number - 1)] = static_cast<std::uint8_t>(command.value);
      return true;
    case Verb::kSetMotors: state.motors = static_cast<std::uint8_t>(command.value); return true;
    default: return false;
  }
}

bool ApplyToBox(Box& box, const ControlCommand& command) {
  if (command.verb == Verb::kMode) {
    // Goes through SetFault rather than writing the mode directly, so that the counting of
    // requests restarts with it.
    box.SetFault(command.mode);
    return true;
  }
  return ApplyToState(box.state(), command);
}

}  // namespace tolvek::simbox
