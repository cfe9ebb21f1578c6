// The console ravix-term runs in: keys one at a time without echo, Ctrl-C
// caught instead of killing the tool (so it can switch the box off first),
// and whether the screen can be redrawn in place. One file per platform
// implements it: console_posix.cpp (termios), console_win32.cpp (console API).
#pragma once

#include <memory>
#include <string>

namespace ravix_term {

inline constexpr char kEscapeKey = '\x1b';

class Console {
 public:
  virtual ~Console() = default;

  /// From now until destruction, keys arrive one at a time and unechoed.
  /// Input that is not a keyboard (a pipe, a file) is read as it comes.
  virtual void StartKeyInput() = 0;

  /// The keys typed since the last call, never waiting. Escape comes as
  /// kEscapeKey; the sequences that cursor and function keys send are
  /// dropped, so they cannot pass for Escape. Ctrl-C is not among them: it
  /// shows in Interrupted().
  virtual std::string PendingKeys() = 0;

  /// True once Ctrl-C (or a request to terminate) has arrived.
  virtual bool Interrupted() = 0;

  /// True when the output is a screen on which a frame can be redrawn in
  /// place; otherwise frames are written one after the other.
  virtual bool CanRedraw() = 0;
};

/// The console of this process. Ctrl-C is caught from here on; only one
/// console may exist at a time.
std::unique_ptr<Console> MakeConsole();

}  // namespace ravix_term
