// One run of ravix-term: the steps of the command line on one open box.
#pragma once

#include <ostream>
#include <string>

#include "controller/controller.h"
#include "tools/ravix-term/command_line.h"
#include "tools/ravix-term/keys.h"

namespace ravix_term {

/// The box left a query unanswered (the library's NoReply value).
struct NoAnswer {
  std::string query;
};

/// Escape or Ctrl-C ended a pause; the outputs are off.
struct StoppedByUser {};

class Session {
 public:
  Session(tolvek::TolvekRavix& ravix, Console& console, Keys& keys, std::ostream& out,
          std::string where)
      : ravix_(ravix), console_(console), keys_(keys), out_(out), where_(std::move(where)) {}

  /// Runs one step. Library errors pass out as tolvek::Error.
  void Run(const Step& step);

 private:
  void Pause(std::int32_t milliseconds);
  std::int32_t Answered(std::int32_t value, const std::string& query) const;

  tolvek::TolvekRavix& ravix_;
  Console& console_;
  Keys& keys_;
  std::ostream& out_;
  std::string where_;
};

}  // namespace ravix_term
