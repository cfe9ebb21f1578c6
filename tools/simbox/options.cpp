/*
 * Builds the start-up options from the command line by rewriting most of them as control commands,
 * so both share one grammar and one set of range checks. Two tables give the command words for an
 * option; the resulting line is parsed and its effect lands in the fault mode, the baud rate or
 * the start state. Timeline entries are checked the same way but kept as text to be run later.
 * Parsing stops at the first error, and an empty error text means success, so callers must look at
 * it before they use the options.
 */
#include "tools/simbox/options.h"

#include <map>
#include <string_view>

#include "tools/simbox/control.h"

namespace tolvek::simbox {

namespace {

using Verb = ControlCommand::Verb;

// Options that stand for a control command: the option's value (after
// replacing '=' by a space, for --input 3=1) follows the command's words.
const std::map<std::string_view, std::string_view>& CommandOptions() {
  // Built once on the first call and kept for the rest of the program. An option added here needs
  // no code in ParseOptions as long as its command is a "set" or a "mode".
  static const std::map<std::string_view, std::string_view> table{
      {"--inputs", "set inputs"},     {"--input", "set input"},
      {"--analog", "set analog"},     {"--motors", "set motors"},
      {"--late", "mode late"},        {"--extra", "mode extra"},
      {"--hangup-after", "mode hangup"}, {"--baud", "mode baud"},
  };
  return table;
}

const std::map<std::string_view, std::string_view>& FlagOptions() {
  // These options stand for a complete command, so they must not be followed by a value.
  static const std::map<std::string_view, std::string_view> table{
      {"--silent", "mode silent"},
      {"--silent-after-probe", "mode silent-after-probe"},
      {"--garbage", "mode garbage"},
  };
  return table;
}

std::string Spaced(std::string value) {
  // Turns "3=1" into "3 1", so that --input 3=1 becomes the line "set input 3 1".
  for (char& c : value) {
    if (c == '=') c = ' ';
  }
  return value;
}

// Applies one control command to the options; an error text otherwise.
std::string Take(Options& options, const std::string& line) {
  const auto parsed = ParseControl(line);
  if (!parsed.command) return parsed.error;
  const ControlCommand& command = *parsed.command;
  if (command.verb == Verb::kMode) {
    // Replaces the whole fault mode, so of --silent and --late 250 only the later one counts. The
    // baud rate is stored separately and combines with either.
    options.fault = command.mode;
  } else if (command.verb == Verb::kBaud) {
    options.baud = command.baud;
  } else if (!ApplyToState(options.start, command)) {
    return "not a start-up setting: " + line;
  }
  return {};
}

std::string TakeTimeline(Options& options, const std::string& value) {
  // Only the first colon separates time and command; later ones belong to the command. "300:mode
  // extra aa:bb" gives 300 ms and "mode extra aa:bb".
  const auto colon = value.find(':');
  const auto at = colon == std::string::npos ? std::nullopt : ParseNumber(value.substr(0, colon));
  // A missing colon leaves no number, so it ends here too, before the position is used to cut out
  // the command.
  if (!at || *at < 0) return "usage: --at MS:COMMAND";
  const std::string command = value.substr(colon + 1);
  // Parsed only to report a mistake at start-up; the entry keeps the text, not the parsed command.
  const auto parsed = ParseControl(command);
  if (!parsed.command) return "--at " + value + ": " + parsed.error;
  // Entries stay in the order they were given, which need not be the order of their times.
  options.timeline.push_back({std::chrono::milliseconds(*at), command});
  return {};
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
  ParsedOptions result;
  Options& options = result.options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name == "--help" || name == "-h") {
      options.help = true;
      // Parsing goes on after a request for help, so a wrong option later on the line is still
      // reported as an error.
      continue;
    }
    if (name == "--exit-with-parent") {
      options.exit_with_parent = true;
      continue;
    }
    // Tried before the options with a value, as a flag must not use up the argument that follows
    // it.
    if (const auto flag = FlagOptions().find(name); flag != FlagOptions().end()) {
      result.error = Take(options, std::string(flag->second));
      if (!result.error.empty()) return result;
      continue;
    }
    const bool takes_value = CommandOptions().contains(name) || name == "--link" || name == "--log" ||
                             name == "--at";
    // Unknown names are turned away before the check for a value, so a mistyped last option is
    // reported as unknown and not as lacking a value.
    if (!takes_value) {
      result.error = "unknown option: " + name + " (see --help)";
      return result;
    }
    if (i + 1 == arguments.size()) {
      result.error = name + " needs a value";
      return result;
    }
    // Moves past the value so the loop does not read it as an option. It is taken as it stands,
    // even when it starts with a dash.
    const std::string& value = arguments[++i];
    if (name == "--link") {
      options.link = value;
    } else if (name == "--log") {
      options.log = value;
    } else if (name == "--at") {
      result.error = TakeTimeline(options, value);
    } else {
      // The lookup cannot fail, because the other three names that take a value were handled
      // above. With --late 250 the line is "mode late 250".
      const std::string line = std::string(CommandOptions().at(name)) + " " + Spaced(value);
      result.error = Take(options, line);
    }
    if (!result.error.empty()) return result;
  }
  return result;
}

std::string UsageText() {
  // The raw string is printed as it stands, line breaks included, and starts right after the
  // opening parenthesis so that no blank line comes first. A closing parenthesis directly followed
  // by a double quote would end it early. The option names and command forms are repeated here by
  // hand and have to follow changes to the tables and to ParseControl.
  return R"(Usage: tolvek-simbox [options]

A simulated Ravix box on a pseudo-terminal, for testing Tolvek clients
without the hardware. It answers the box's command set, keeps the lamp,
motor, input and analog state, and can misbehave on purpose.

On start it prints two lines and keeps running until SIGTERM or Ctrl-C:
  pty <slave path>       open this as the serial port
  control <tcp port>     the control channel on 127.0.0.1

State at start-up (numbers in decimal or 0x hex):
  --inputs B             the input byte (bit n-1 is input n)
  --input N=0|1          one input, 1..8 (repeatable)
  --analog N=V           analog input 1..4 reads V, 0..255 (repeatable)
  --motors B             the motor byte

Faults (one at a time; the last one given wins):
  --silent               never reply
  --silent-after-probe   answer the first 0x5A, then nothing
  --late MS              send every reply MS ms late
  --extra HEXBYTES       append these bytes to every reply (e.g. aa,bb)
  --garbage              reply with a wrong byte and junk
  --hangup-after N       drop the line after N requests
  --baud RATE            pace every byte at RATE baud, 8N1, both ways

Other:
  --link PATH            keep a symlink PATH pointing at the slave (also
                         after the pty is re-created)
  --log FILE             append the wire log to FILE
  --at MS:COMMAND        run a control COMMAND MS ms after start-up,
                         e.g. --at "300:set input 3 1" (repeatable)
  --exit-with-parent     stop when the starting process ends
  --help                 this text

Control channel: one command a line; each is answered by zero or more data
lines, then "ok" or "error <text>".
  set input N 0|1 | set inputs B | set analog N V | set motors B
  mode normal | mode silent | mode silent-after-probe | mode late MS |
  mode extra HEX.. | mode garbage | mode hangup N | mode baud RATE (0 = off)
  at MS COMMAND          run COMMAND MS ms from now
  state                  lamps=<dec> motors=<dec> inputs=<dec> analog=a,b,c,d
  wire                   the wire log since the last clear:
                         "<ms> > 14 04" a request, "<ms> < 01" a reply,
                         "<ms> ? ff" bytes that start no request
  clear                  clear the wire log
  reset                  start-up state, normal mode, unpaced, wire cleared,
                         pending replies and timeline dropped; a hung-up pty
                         is re-created
  back                   re-create the pty after a hang-up

Example, by hand:
  tolvek-simbox --link /tmp/ravix --input 1=1 --analog 2=128 &
  then open /tmp/ravix as the box's port, and "nc 127.0.0.1 <port>" to
  steer the box while your program runs.
)";
}

}  // namespace tolvek::simbox
