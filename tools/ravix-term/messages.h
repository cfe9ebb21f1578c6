// What ravix-term tells its user and the scripts that call it.
#pragma once

#include <string>

#include "link/error.h"

namespace ravix_term {

/// Exit codes, as --help documents them.
enum ExitCode : int {
  kSuccess = 0,
  kUsage = 2,          ///< the command line could not be read
  kPortProblem = 3,    ///< "COM Problem": the port is missing or held
  kBoxProblem = 4,     ///< "Ravix Problem", or the box left a query unanswered
  kNotOpen = 5,        ///< "Kein Open"
  kBadValue = 6,       ///< a number out of range (errors 5 and 9)
  kInterrupted = 130,  ///< Ctrl-C ended a pause; the outputs were switched off
};

/// The exit code for an error the library raised.
ExitCode ExitCodeFor(const tolvek::Error& error);

/// A sentence or two for the person at the box, followed by the triple.
/// `where` names the port or device in use, such as "COM1" or "/dev/ttyUSB0".
std::string Explain(const tolvek::Error& error, const std::string& where);

/// The text of --help.
std::string HelpText();

}  // namespace ravix_term
