/*
 * Runs each byte through a small state machine whose state outlives the call, so a sequence cut
 * off after its '[' or 'O' is still dropped when the next read brings the rest.
 */
#include "tools/ravix-term/key_decoder.h"

#include "tools/ravix-term/console.h"

namespace ravix_term {
namespace {

constexpr char kCtrlC = '\x03';

// The final byte of a control sequence (ESC [ parameters... final).
bool EndsControlSequence(char byte) { return byte >= '\x40' && byte <= '\x7e'; }

}  // namespace

void KeyDecoder::Plain(char byte, Keys& out) {
  if (byte == kEscapeKey) {
    // No key is added yet: the next byte, or the end of the read, decides whether this was Escape.
    state_ = State::AfterEscape;
  } else if (byte == kCtrlC) {
    out.interrupt = true;
  } else {
    out.keys += byte;
  }
}

KeyDecoder::Keys KeyDecoder::Feed(std::string_view bytes) {
  Keys out;
  for (const char byte : bytes) {
    switch (state_) {
      case State::Plain:
        Plain(byte, out);
        break;
      case State::AfterEscape:
        state_ = State::Plain;
        if (byte == '[') {
          state_ = State::ControlSequence;
        } else if (byte == 'O') {
          state_ = State::SingleShift;
        } else {
          // Escape typed just before another key, both in one read.
          out.keys += kEscapeKey;
          Plain(byte, out);
        }
        break;
      case State::ControlSequence:
        // In ESC [ 1 ; 5 A the bytes '1', ';' and '5' lie below 0x40, so only 'A' ends the
        // sequence.
        if (EndsControlSequence(byte)) state_ = State::Plain;
        break;
      case State::SingleShift:
        state_ = State::Plain;
        break;
    }
  }
  if (state_ == State::AfterEscape) {
    out.keys += kEscapeKey;
    state_ = State::Plain;
  }
  return out;
}

}  // namespace ravix_term
