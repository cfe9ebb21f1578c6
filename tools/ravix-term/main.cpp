// ravix-term: a Ravix box at the terminal, for checking it and its wiring.
// Built over the library's public controller class only.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "controller/controller.h"
#include "tools/ravix-term/command_line.h"
#include "tools/ravix-term/console.h"
#include "tools/ravix-term/keys.h"
#include "tools/ravix-term/messages.h"
#include "tools/ravix-term/session.h"

namespace ravix_term {
namespace {

// Text for messages only; Open makes the real choice from the same two fields.
std::string Where(const CommandLine& line) {
  if (line.device) return *line.device;
  return "COM" + std::to_string(line.port.value_or(1));
}

void Open(tolvek::TolvekRavix& ravix, const CommandLine& line) {
  if (line.device) {
    ravix.OpenInterface(*line.device);
  } else {
    ravix.OpenInterface(line.port.value_or(tolvek::COM1));
  }
}

int RunSteps(const CommandLine& line) {
  const std::string where = Where(line);
  std::unique_ptr<Console> console = MakeConsole();
  Keys keys(*console);
  try {
    // Declared after keys and inside the try: the hook below holds a reference to keys, so the
    // controller must be destroyed first. On an exception it is gone before a handler prints its
    // message.
    tolvek::TolvekRavix ravix;
#ifndef _WIN32
    // Natively the library has no keyboard of its own: the terminal's Escape
    // (and Ctrl-C) feed its stop check, which then switches everything off.
    ravix.SetEscapeKeyHook([&keys] {
      // Polling here also gathers ordinary keys, which wait in keys until Take() fetches them.
      keys.Poll();
      return keys.StopRequested();
    });
#endif
    Open(ravix, line);
    Session session(ravix, *console, keys, std::cout, where);
    for (const Step& step : line.steps) {
      // After a stop, Session::Run throws for the other steps but returns normally from a watch.
      // The steps behind a watch are therefore skipped here, and the run still ends with kSuccess.
      if (keys.StopRequested()) break;
      session.Run(step);
    }
    ravix.CloseInterface();
    return kSuccess;
  } catch (const tolvek::Error& error) {
    std::cerr << "ravix-term: " << Explain(error, where) << "\n";
    return ExitCodeFor(error);
  } catch (const NoAnswer& silence) {
    std::cerr << "ravix-term: the box on " << where << " left the query '" << silence.query
              << "' unanswered.\nA USB serial adapter whose latency timer is 16 ms can make the box's\n"
                 "replies miss the 34 ms the library waits: set it to 1 ms.\n";
    return kBoxProblem;
  } catch (const StoppedByUser&) {
    std::cerr << "ravix-term: stopped; all lamps and motors off.\n";
    return kInterrupted;
  }
}

int Main(const std::vector<std::string_view>& arguments) {
  CommandLine line;
  try {
    // The whole line is parsed before a console or controller exists, so a mistake in the last
    // word keeps the first step from running.
    line = ParseCommandLine(arguments);
  } catch (const UsageError& usage) {
    std::cerr << "ravix-term: " << usage.message << "\n";
    return kUsage;
  }
  // Help wins over version, and both win over steps, which are then not run.
  if (line.help) {
    std::cout << HelpText();
    return kSuccess;
  }
  if (line.version) {
    std::cout << "ravix-term, Tolvek " << tolvek::TolvekRavix().Version() << "\n";
    return kSuccess;
  }
  return RunSteps(line);
}

}  // namespace
}  // namespace ravix_term

int main(int argc, char** argv) {
  // Skips the program name. The views point into argv, which lives as long as the process.
  return ravix_term::Main(std::vector<std::string_view>(argv + 1, argv + argc));
}
