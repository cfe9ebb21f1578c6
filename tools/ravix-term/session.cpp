#include "tools/ravix-term/session.h"

#include <algorithm>
#include <chrono>

#include "tools/ravix-term/watch.h"

namespace ravix_term {

using tolvek::kTrue;
using tolvek::NoReply;

std::int32_t Session::Answered(std::int32_t value, const std::string& query) const {
  if (value == NoReply) throw NoAnswer{query};
  return value;
}

void Session::Run(const Step& step) {
  using Kind = Step::Kind;
  switch (step.kind) {
    case Kind::Probe:
      // Opening has already probed; reaching here means the box answered.
      out_ << "Ravix box answers on " << where_ << "\n";
      break;
    case Kind::Lamp:
      ravix_.SetLamp(step.number, step.value);
      break;
    case Kind::Lamps:
      ravix_.SetLamps(step.number);
      break;
    case Kind::Motor:
      ravix_.SetMotor(step.number, step.value);
      break;
    case Kind::Motors:
      ravix_.SetMotors(step.number);
      break;
    case Kind::Input:
      out_ << (ravix_.GetInput(step.number) == kTrue ? 1 : 0) << "\n";
      break;
    case Kind::Inputs:
      out_ << Answered(ravix_.GetInputs(), "inputs") << "\n";
      break;
    case Kind::Analog:
      out_ << Answered(ravix_.GetAnalog(step.number), "analog " + std::to_string(step.number))
           << "\n";
      break;
    case Kind::Reset:
      ravix_.Reset();
      break;
    case Kind::Pause:
      Pause(step.number);
      break;
    case Kind::Watch:
      // Ends on Escape or Ctrl-C, with the outputs off: the run is over.
      Watch(ravix_, console_, keys_, out_, where_).Run();
      return;
  }
  out_.flush();
  // A stop that a query's own stop check caught made it answer 0; the
  // outputs are off, and nothing after it should run.
  keys_.Poll();
  if (keys_.StopRequested()) throw StoppedByUser{};
}

// The library's Pause in short slices, so that Ctrl-C, which the library
// does not watch, ends it as promptly as Escape.
void Session::Pause(std::int32_t milliseconds) {
  using Clock = std::chrono::steady_clock;
  console_.StartKeyInput();
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
  do {
    keys_.Poll();
    if (keys_.StopRequested()) {
      ravix_.ClearLamps();
      ravix_.ClearMotors();
      throw StoppedByUser{};
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    ravix_.Pause(static_cast<std::int32_t>(std::clamp<std::int64_t>(left.count(), 0, 100)));
  } while (Clock::now() < end);
}

}  // namespace ravix_term
