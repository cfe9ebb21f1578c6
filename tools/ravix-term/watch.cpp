/*
 * Runs the live view of the box as one loop: take a full reading, draw it, then wait out a short
 * interval while obeying keys. Drawing works from the snapshot alone, while reading and obeying
 * both go through the library, so a key's effect shows up with the next reading. Key input is
 * started before the loop, and both the stop request and the quit flag are checked on every pass.
 * Either one leads to the same switching off of lamps and motors at the end.
 */
#include "tools/ravix-term/watch.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace ravix_term {

using tolvek::kTrue;
using tolvek::NoReply;
using tolvek::rvxLeft;
using tolvek::rvxOff;
using tolvek::rvxOn;
using tolvek::rvxRight;

namespace {

constexpr auto kFrameInterval = std::chrono::milliseconds(200);
constexpr auto kKeyInterval = std::chrono::milliseconds(20);
constexpr int kBarWidth = 32;

std::string Hex(std::int32_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(byte) & 0xffu);
  return text;
}

std::string Marks(std::int32_t mask) {
  std::string row;
  for (int bit = 0; bit < 8; ++bit) row += (mask >> bit) & 1 ? " #" : " .";
  return row;
}

std::string Bar(std::int32_t value) {
  if (value == NoReply) return "[" + std::string(kBarWidth, ' ') + "] no reply";
  // Rounds to the nearest mark for readings of 0..255: 3 gives 223 / 255 = 0 marks, 4 gives 255 /
  // 255 = 1, 128 gives 16 and 255 gives 32. A value well above 255 would make the count of blanks
  // below negative.
  const int filled = (value * kBarWidth + 127) / 255;
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') + "] " +
         std::to_string(value);
}

// The motor byte's two bits per motor, as they come; the library passes the
// byte on without reading meaning into it.
std::string MotorBits(std::int32_t motors) {
  std::string row;
  for (int motor = 0; motor < 4; ++motor) {
    // For 0x06 motor A gets bits 10 and motor B gets 01, so the row reads A:10 B:01 C:00 D:00.
    const int bits = (motors >> (2 * motor)) & 3;
    row += std::string(" ") + static_cast<char>('A' + motor) + ":" + ((bits & 2) ? "1" : "0") +
           ((bits & 1) ? "1" : "0");
  }
  return row;
}

// Motor keys step through stop, left, right and back to stop.
std::int32_t NextDirection(std::int32_t direction) {
  if (direction == rvxOff) return rvxLeft;
  if (direction == rvxLeft) return rvxRight;
  return rvxOff;
}

}  // namespace

std::string RenderFrame(const Snapshot& snapshot, const std::string& where) {
  std::int32_t inputs = 0;
  for (int input = 0; input < 8; ++input) {
    // Packs the eight separate answers into one mask for Marks, input 1 in the lowest bit: inputs
    // 1 and 3 give 0b101. The input byte shown beside the row comes from its own query, so the two
    // can differ when an input changes in between.
    if (snapshot.inputs[static_cast<std::size_t>(input)]) inputs |= 1 << input;
  }
  const std::string byte =
      snapshot.input_byte == NoReply ? "no reply" : Hex(snapshot.input_byte);
  std::string frame = "Ravix box on " + where + "\n\n";
  frame += "Inputs     1 2 3 4 5 6 7 8\n";
  frame += "          " + Marks(inputs) + "    input byte " + byte + "\n\n";
  for (int analog = 0; analog < 4; ++analog) {
    frame += "Analog " + std::to_string(analog + 1) + "   " +
             Bar(snapshot.analog[static_cast<std::size_t>(analog)]) + "\n";
  }
  frame += "\nLamps      1 2 3 4 5 6 7 8\n";
  frame += "          " + Marks(snapshot.lamps) + "    mask " + Hex(snapshot.lamps) + "\n";
  frame += "Motors    " + MotorBits(snapshot.motors) + "   byte " + Hex(snapshot.motors) + "\n\n";
  frame += "Escape or Ctrl-C: all off and quit   1-8: lamp   a-d: motor   space: all off\n";
  return frame;
}

Snapshot Watch::Read() {
  Snapshot snapshot;
  for (std::int32_t input = 1; input <= 8; ++input) {
    // Only kTrue counts as on; any other answer shows as off.
    snapshot.inputs[static_cast<std::size_t>(input - 1)] = ravix_.GetInput(input) == kTrue;
  }
  snapshot.input_byte = ravix_.GetInputs();
  for (std::int32_t analog = 1; analog <= 4; ++analog) {
    snapshot.analog[static_cast<std::size_t>(analog - 1)] = ravix_.GetAnalog(analog);
  }
  snapshot.lamps = ravix_.LampOuts();
  snapshot.motors = ravix_.MotorOuts();
  return snapshot;
}

void Watch::Obey(char key) {
  if (key >= '1' && key <= '8') {
    const std::int32_t lamp = key - '0';
    // The toggle goes by the library's lamp mask, so the view keeps no lamp state of its own. With
    // mask 0x04, key 3 finds bit 2 set and switches lamp 3 off.
    const bool lit = (ravix_.LampOuts() >> (lamp - 1)) & 1;
    ravix_.SetLamp(lamp, lit ? rvxOff : rvxOn);
  } else if (key >= 'a' && key <= 'd') {
    std::int32_t& direction = directions_[static_cast<std::size_t>(key - 'a')];
    direction = NextDirection(direction);
    ravix_.SetMotor(key - 'a' + 1, direction);
  } else if (key == ' ') {
    ravix_.ClearLamps();
    ravix_.ClearMotors();
    // Without this a motor last sent left would go right at its next key press instead of starting
    // the cycle over.
    directions_ = {};
  } else if (key == 'q') {
    quit_ = true;
  }
}

void Watch::WaitForNextFrame() {
  const auto next = std::chrono::steady_clock::now() + kFrameInterval;
  // The wait is cut into short naps so that a key acts well before the next frame is due.
  while (!keys_.StopRequested() && !quit_ && std::chrono::steady_clock::now() < next) {
    std::this_thread::sleep_for(kKeyInterval);
    keys_.Poll();
    for (const char key : keys_.Take()) Obey(key);
  }
}

void Watch::Run() {
  console_.StartKeyInput();
  const bool redraw = console_.CanRedraw();
  // Hide the cursor while redrawing; shown again however the view ends.
  struct Cursor {
    std::ostream& out;
    bool hidden;
    ~Cursor() {
      if (hidden) out << "\x1b[?25h" << std::flush;
    }
  } cursor{out_, redraw};
  if (redraw) out_ << "\x1b[?25l";

  while (!keys_.StopRequested() && !quit_) {
    const Snapshot snapshot = Read();
    // A stop caught inside the reads made them answer 0: not worth showing.
    keys_.Poll();
    if (keys_.StopRequested()) break;
    // Homes the cursor and clears to the end of the screen; without redrawing, frames follow each
    // other a blank line apart.
    out_ << (redraw ? "\x1b[H\x1b[J" : "\n") << RenderFrame(snapshot, where_) << std::flush;
    WaitForNextFrame();
  }
  ravix_.ClearLamps();
  ravix_.ClearMotors();
  out_ << "All lamps and motors off.\n" << std::flush;
}

}  // namespace ravix_term
