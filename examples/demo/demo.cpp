// A control sequence on a Ravix box: open, a lamp pattern, a motor run until
// an input switches on, an analog reading, an emergency stop, close. Against
// the simulated box (tests/with-simbox) it also prints what each step put on
// the wire.
//
//   tolvek-demo [DEVICE]     DEVICE defaults to $TOLVEK_SIM_DEVICE
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "controller/controller.h"
#include "examples/demo/wire_tap.h"

namespace {

using tolvek::TolvekRavix;

// One request and the replies that followed it, without their times.
struct Exchange {
  // Kept apart from text so that identical polls at different times still compare equal.
  std::string start_ms;
  std::string text;
};

// Splits each event into its time and the rest, then joins replies to the request before them. "5
// X" followed by "7 < Y" becomes one exchange with time 5 and text "X   < Y"; the reply's own time
// is dropped.
std::vector<Exchange> Exchanges(const std::vector<std::string>& events) {
  std::vector<Exchange> exchanges;
  for (const std::string& event : events) {
    std::istringstream fields(event);
    std::string ms;
    fields >> ms;
    std::string text;
    std::getline(fields >> std::ws, text);
    // A reply with no request before it becomes an entry of its own, since back() needs a
    // non-empty vector.
    if (text.starts_with("<") && !exchanges.empty()) {
      exchanges.back().text += "   " + text;
    } else {
      exchanges.push_back({ms, text});
    }
  }
  return exchanges;
}

// Prints the wire since the last step; a poll repeated many times in a row
// is shown once with its count, so a long wait stays readable.
void PrintWire(std::optional<demo::WireTap>& tap) {
  if (!tap) return;
  const std::vector<Exchange> exchanges = Exchanges(tap->Take());
  // Each pass handles one run of equal texts. For A A A B, the first pass prints A with x3 and the
  // second prints B; alternating texts are not folded.
  for (std::size_t first = 0; first < exchanges.size();) {
    std::size_t last = first;
    while (last + 1 < exchanges.size() && exchanges[last + 1].text == exchanges[first].text) ++last;
    const Exchange& shown = exchanges[first];
    std::printf("      %10s ms  %s", shown.start_ms.c_str(), shown.text.c_str());
    if (last > first) {
      std::printf("   (x%zu, the last at %s ms)", last - first + 1,
                  exchanges[last].start_ms.c_str());
    }
    std::printf("\n");
    first = last + 1;
  }
}

void Step(std::optional<demo::WireTap>& tap, const std::string& what) {
  std::printf("  %s\n", what.c_str());
  PrintWire(tap);
}

// Gives an empty result when the variable is unset or the connection fails, and the demo then runs
// without wire output.
std::optional<demo::WireTap> TapTheSimulatedBox() {
  const char* port = std::getenv("TOLVEK_SIM_CONTROL");
  if (port == nullptr) return std::nullopt;
  auto tap = demo::WireTap::Connect(static_cast<std::uint16_t>(std::atoi(port)));
  if (tap) tap->Take();  // only this run's wire
  return tap;
}

void Run(const std::string& device) {
  // Connected before the controller opens, so the first step can show the probe and start-up
  // requests.
  std::optional<demo::WireTap> tap = TapTheSimulatedBox();
  TolvekRavix ravix;
  std::printf("Tolvek %s on %s\n\n", ravix.Version().c_str(), device.c_str());

  std::printf("1. Open: probe, start-up, all outputs off\n");
  ravix.OpenInterface(device);
  Step(tap, "OpenInterface");

  std::printf("\n2. Lamp pattern: a light running over the eight lamps, then every other one\n");
  for (std::int32_t lamp = tolvek::rvxL0; lamp <= tolvek::rvxL7; ++lamp) {
    ravix.SetLamp(lamp, tolvek::rvxOn);
    ravix.Pause(40);
    ravix.SetLamp(lamp, tolvek::rvxOff);
  }
  Step(tap, "SetLamp(1..8, on), Pause(40), SetLamp(1..8, off)");
  // 0x55 is 64 + 16 + 4 + 1, which lights lamps 1, 3, 5 and 7, and LampOuts gives 85.
  ravix.SetLamps(0x55);
  Step(tap, "SetLamps(0x55): LampOuts = " + std::to_string(ravix.LampOuts()));

  std::printf("\n3. Motor run until input 3 switches on\n");
  ravix.SetMotor(tolvek::rvxMA, tolvek::rvxLeft);
  ravix.SetMotor(tolvek::rvxMB, tolvek::rvxRight);
  // The argument is evaluated before Step runs, so the MotorOuts exchange is part of the wire
  // shown for this step.
  Step(tap, "SetMotor(1, left), SetMotor(2, right): MotorOuts = " +
                std::to_string(ravix.MotorOuts()));
  const auto wait_start = std::chrono::steady_clock::now();
  // There is no time limit: the call ends when input 3 reads kTrue or on a stop.
  ravix.WaitForInput(tolvek::rvxS2);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - wait_start);
  Step(tap, "WaitForInput(3): input 3 is on after " + std::to_string(waited.count()) + " ms");
  ravix.SetMotor(tolvek::rvxMA, tolvek::rvxOff);
  ravix.SetMotor(tolvek::rvxMB, tolvek::rvxOff);
  Step(tap, "SetMotor(1, off), SetMotor(2, off): MotorOuts = " +
                std::to_string(ravix.MotorOuts()));

  std::printf("\n4. Analog reading\n");
  const std::int32_t analog = ravix.GetAnalog(tolvek::rvxAA);
  Step(tap, "GetAnalog(1) = " +
                (analog == tolvek::NoReply ? std::string("NoReply") : std::to_string(analog)));

  std::printf("\n5. Emergency stop through NotHalt\n");
  // Gives the stop a running motor to switch off, next to the lamps still lit from 0x55.
  ravix.SetMotor(tolvek::rvxMC, tolvek::rvxLeft);
  Step(tap, "SetMotor(3, left)");
  // Sends nothing by itself; the SetLamp below finds the flag, clears lamps and motors, and
  // returns before changing the mask.
  ravix.NotHalt(tolvek::kTrue);
  ravix.SetLamp(tolvek::rvxL0, tolvek::rvxOn);
  Step(tap, "NotHalt = true; SetLamp(1, on) is stopped: everything off, the lamp stays off");
  // No input is given, so the result depends on the stop alone. The check sends both clear
  // requests again.
  const bool finished = ravix.Finish() != tolvek::kFalse;
  Step(tap, std::string("Finish() = ") + (finished ? "true" : "false"));
  // Releasing the stop restores no outputs; LampOuts stays 0 because the stop cleared the mask.
  ravix.NotHalt(tolvek::kFalse);
  Step(tap, "NotHalt = false: MotorOuts = " + std::to_string(ravix.MotorOuts()) +
                ", LampOuts = " + std::to_string(ravix.LampOuts()));

  std::printf("\n6. Close\n");
  // Closed explicitly so that the last step can show its requests; the destructor would run only
  // after that.
  ravix.CloseInterface();
  Step(tap, "CloseInterface");
}

}  // namespace

int main(int argc, char** argv) {
  const char* sim_device = std::getenv("TOLVEK_SIM_DEVICE");
  // An argument takes precedence over the variable, even an empty one, which then leads to the
  // usage message.
  const std::string device = argc > 1 ? argv[1] : sim_device != nullptr ? sim_device : "";
  if (device.empty()) {
    std::fprintf(stderr, "usage: %s DEVICE   (or set TOLVEK_SIM_DEVICE)\n", argv[0]);
    return 2;
  }
  // When a handler below prints, Run's locals are already destroyed, so the controller's
  // destructor has tried to switch the outputs off.
  try {
    Run(device);
  } catch (const tolvek::Error& error) {
    std::fprintf(stderr, "error %d from %s: %s\n", static_cast<int>(error.number()),
                 error.source().c_str(), error.description().c_str());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
