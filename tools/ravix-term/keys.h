// The keys typed while ravix-term runs, and whether the user asked it to stop.
#pragma once

#include <string>

#include "tools/ravix-term/console.h"

namespace ravix_term {

/// Collects keys from the console. Escape and Ctrl-C latch a stop, as the
/// Escape key does in the library's own stop check: once asked, the tool
/// switches the outputs off and ends.
class Keys {
 public:
  explicit Keys(Console& console) : console_(console) {}

  /// Reads what the console holds; keys other than Escape wait in Take().
  void Poll();

  /// True once Escape or Ctrl-C has arrived.
  bool StopRequested() const { return stop_; }

  /// The keys other than Escape since the last call.
  std::string Take();

 private:
  Console& console_;
  std::string waiting_;
  bool stop_ = false;
};

}  // namespace ravix_term
