/*
 * Translates the library's errors, each a number, a description and a source, into an exit code
 * for scripts and a text for people. The number alone is too coarse for either, so the
 * description, and for the text also the source, narrow it down. The help text is put together
 * from pieces that differ by platform.
 */
#include "tools/ravix-term/messages.h"

namespace ravix_term {

ExitCode ExitCodeFor(const tolvek::Error& error) {
  switch (error.number()) {
    case tolvek::kCommunicationProblem:
      // A port that cannot be opened and a box that fails share this number; only the description
      // separates exit code 3 from 4.
      return error.description() == tolvek::kComProblem ? kPortProblem : kBoxProblem;
    case tolvek::kNotOpen:
      // The case label is the library's error number, while this is the tool's own exit code, 5.
      return kNotOpen;
    default:
      // Also takes error numbers not listed above, so a new kind of error ends as 6 until it gets
      // a case.
      return kBadValue;
  }
}

namespace {

// The tests run from the description to the source to the number, and the first match wins.
std::string Advice(const tolvek::Error& error, const std::string& where) {
  if (error.description() == tolvek::kComProblem) {
    // Each platform branch below finishes this return statement, so each needs its own closing
    // semicolon.
    return "cannot open " + where +
           ": the port does not exist, or another program holds it.\n"
           "Close other programs that use the port (terminal programs, a second ravix-term)"
#ifdef _WIN32
           ";\nthe Device Manager lists the ports that exist.";
#else
           ";\nalso check that you may use it (group dialout).";
#endif
  }
  if (error.description() == tolvek::kRavixProblem) {
    if (error.source() == "Tolvek.OpenInterface") {
      return "no Ravix box answers on " + where +
             ".\nCheck that the box is powered and its cable is in this port.";
    }
    if (error.source() == "Tolvek.SetMotor") {
      return "a motor runs left or right or stops; no other direction exists.";
    }
    // Reached for sources other than the two above.
    return "the line to the box on " + where + " failed (unplugged, or the adapter went away).";
  }
  if (error.number() == tolvek::kNotOpen) return "the controller is not open.";
  if (error.number() == tolvek::kSubscriptOutOfRange) return "lamps are numbered 1 to 8.";
  if (error.number() == tolvek::kInvalidArgument) {
    return "a value sent to the box must lie within 0..255.";
  }
  return "the library reported an error.";
}

}  // namespace

// Puts the raw triple under the advice, so the exact error remains readable even when the advice
// is the general sentence.
std::string Explain(const tolvek::Error& error, const std::string& where) {
  return Advice(error, where) + "\n(error " + std::to_string(error.number()) + " \"" +
         error.description() + "\" from " + error.source() + ")";
}

// Exit codes, command names and ranges are repeated here by hand and must be changed together with
// ExitCode and ParseStep.
std::string HelpText() {
  // The delimiter "help" is needed because the examples contain a parenthesis followed by a quote,
  // which would end a plain raw string. Adjacent literals join into one, so the platform pieces
  // can stand between them; those pieces hold no line break, which comes from the start of the
  // literal that follows.
  return R"help(ravix-term: check a Ravix box and its wiring from a terminal.

usage: ravix-term [--port N | --device PATH] COMMAND...

  --port N        the box is on COMN (default 1: COM1))help"
#ifndef _WIN32
         R"help(; on Linux COMN is /dev/ttyS<N-1>)help"
#endif
         R"help(
  --device PATH   the box is on this device, such as )help"
#ifdef _WIN32
         R"help(\\.\COM12)help"
#else
         R"help(/dev/ttyUSB0)help"
#endif
         R"help(
  --help          this text
  --version       the library's version

Commands run in the order given, on one connection:
  probe                    open the port and see that a box answers
  lamp N on|off            switch lamp N (1..8)
  lamps MASK               set all lamps from a mask (bit 0 is lamp 1; 0x81, 129)
  motor N left|right|stop  run or stop motor N (1..4)
  motors BYTE              set all motors from a motor byte
  input N                  print 1 if digital input N (1..8) is set, else 0
  inputs                   print the input byte
  analog N                 print analog input N (1..4), 0..255
  reset                    reset the box
  pause MS                 wait MS milliseconds (Escape or Ctrl-C: all off)
  watch                    live view of inputs, analog values and outputs,
                           until Escape or Ctrl-C; keys 1-8 toggle a lamp,
                           a-d step a motor through left, right, stop,
                           space switches everything off

Every run ends by switching all lamps and motors off, as the library does
when it lets go of the box; use pause or watch to see outputs at work.

Exit codes:
  0    done
  2    the command line could not be read (nothing was sent)
  3    "COM Problem": the port does not exist or another program holds it
  4    "Ravix Problem": no box answers, the line failed, or the box left a
       query unanswered
  5    "Kein Open": the controller was not open
  6    a value out of range (error 5: not within 0..255; error 9: lamp not 1..8)
  130  Escape or Ctrl-C ended a pause (all outputs were switched off)

Examples:
  ravix-term --device /dev/ttyUSB0 probe
  ravix-term --port 2 lamp 3 on pause 2000
  ravix-term motor 1 left pause 1500 motor 1 right pause 1500
  [ "$(ravix-term input 3)" = 1 ] && echo "light barrier 3 is blocked"
  ravix-term analog 1 analog 2
  ravix-term --device /tmp/ravix watch

No box at hand? Start the simulated box (tolvek-simbox --link /tmp/ravix)
and point --device at /tmp/ravix.
)help";
}

}  // namespace ravix_term
