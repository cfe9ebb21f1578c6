// Random sequences of controller operations with random arguments, against
// a box that answers at random and a client whose event handlers call back
// into the controller from the pump. What must hold whatever happens: no
// crash, no leak, no port left held, LampOuts within 0..255, results within
// their ranges, and every error one of the triples its operation may raise.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>

#include "controller/controller.h"
#include "tests/fuzz/error_rules.h"
#include "tests/fuzz/random_line.h"

namespace tolvek::fuzzing {
namespace {

constexpr int kCallsPerInput = 48;
constexpr int kHandlerNesting = 2;  // handlers inside handlers, at most
constexpr int kOperationCount = static_cast<int>(Operation::Finish) + 1;

// The boundaries of every numeric parameter: the 32-bit extremes, around 0,
// the ends of 1..4 and 1..8, and around the byte's end.
constexpr std::array<std::int32_t, 13> kEdges = {
    std::numeric_limits<std::int32_t>::min(), -1, 0, 1, 2, 3, 4, 5, 8, 9, 255, 256,
    std::numeric_limits<std::int32_t>::max()};

/// A client's own exception leaving its event handler through the pump.
struct HandlerThrew {};

class Driver {
 public:
  explicit Driver(FuzzedDataProvider& dice)
      : dice_(dice),
        line_(dice),
        controller_(std::make_unique<TolvekRavix>(std::make_unique<RandomPort>(line_),
                                                  std::make_unique<RandomHost>(line_))) {
    line_.now = dice_.ConsumeIntegral<std::uint32_t>();  // wraps come for free
    line_.on_pump = [this] { Handle(); };
    Require(controller_->Version() == "1.0.5", "Version is not 1.0.5");
  }

  void Run() {
    for (int call = 0; call < kCallsPerInput && dice_.remaining_bytes() > 0; ++call) {
      line_.passes = 0;
      try {
        Call(Pick());
      } catch (const HandlerThrew&) {
        // The outer operation ended where the handler's exception passed.
      }
      CheckFields();
    }
  }

  /// Destroys the controller: whatever state it was left in, the port must
  /// be released.
  void Finish() {
    line_.on_pump = nullptr;
    controller_.reset();
    Require(!line_.port_open, "the port is still held after the controller is gone");
  }

 private:
  Operation Pick() {
    return static_cast<Operation>(dice_.ConsumeIntegralInRange<int>(0, kOperationCount - 1));
  }

  std::int32_t Number() {
    if (dice_.ConsumeBool()) return dice_.ConsumeIntegral<std::int32_t>();
    return kEdges[dice_.ConsumeIntegralInRange<std::size_t>(0, kEdges.size() - 1)];
  }

  Boolean Flag() {
    switch (dice_.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: return kTrue;
      case 1: return kFalse;
      case 2: return 1;  // a "true" that is not the automation's true
      default: return dice_.ConsumeIntegral<Boolean>();
    }
  }

  void Call(Operation operation) {
    try {
      Perform(operation);
    } catch (const Error& error) {
      const std::string verdict = JudgeError(operation, error);
      Require(verdict.empty(), verdict);
    }
  }

  void Perform(Operation operation) {
    TolvekRavix& c = *controller_;
    switch (operation) {
      case Operation::OpenInterface: c.OpenInterface(Number()); break;
      case Operation::CloseInterface: c.CloseInterface(); break;
      case Operation::ClearLamps: c.ClearLamps(); break;
      case Operation::ClearMotors: c.ClearMotors(); break;
      case Operation::SetLamp: c.SetLamp(Number(), Number()); break;
      case Operation::SetLamps: c.SetLamps(Number()); break;
      case Operation::SetMotor: c.SetMotor(Number(), Number()); break;
      case Operation::SetMotors: c.SetMotors(Number()); break;
      case Operation::Reset: c.Reset(); break;
      case Operation::GetInput: RequireBoolean(c.GetInput(Number()), "GetInput"); break;
      case Operation::GetInputs: RequireReading(c.GetInputs(), "GetInputs"); break;
      case Operation::GetAnalog: RequireReading(c.GetAnalog(Number()), "GetAnalog"); break;
      case Operation::MotorOuts: RequireByte(c.MotorOuts(), "MotorOuts"); break;
      case Operation::Pause: c.Pause(Number()); break;
      case Operation::WaitForInput: c.WaitForInput(Number(), Flag()); break;
      case Operation::Finish: RequireBoolean(c.Finish(Number()), "Finish"); break;
    }
  }

  /// The client's event handler, run at every pump step: mostly nothing is
  /// pending; otherwise it latches or releases the stop, or calls any
  /// operation (CloseInterface, OpenInterface, a nested Pause, ...).
  void Handle() {
    if (nesting_ >= kHandlerNesting) return;
    switch (dice_.ConsumeIntegralInRange<int>(0, 7)) {
      case 4: Latch(Flag()); return;
      case 5:
      case 6: {
        ++nesting_;
        struct Leave { int& n; ~Leave() { --n; } } leave{nesting_};
        Call(Pick());
        CheckFields();
        if (dice_.ConsumeIntegralInRange<int>(0, 3) == 3) throw HandlerThrew{};
        return;
      }
      case 7: throw HandlerThrew{};
      default: return;
    }
  }

  void Latch(Boolean value) {
    controller_->NotHalt(value);
    latched_ = value;
  }

  void CheckFields() {
    const std::int32_t lamps = controller_->LampOuts();
    Require(lamps >= 0 && lamps <= 255, "LampOuts " + std::to_string(lamps) + " is not a mask");
    // Only the client writes the flag; a successful open clears it.
    const Boolean flag = controller_->NotHalt();
    Require(flag == latched_ || flag == kFalse, "NotHalt reads a value never written");
  }

  static void RequireBoolean(Boolean value, const char* what) {
    Require(value == kTrue || value == kFalse, std::string(what) + " gave a boolean other than -1/0");
  }
  static void RequireByte(std::int32_t value, const char* what) {
    Require(value >= 0 && value <= 255, std::string(what) + " gave " + std::to_string(value));
  }
  static void RequireReading(std::int32_t value, const char* what) {
    if (value != NoReply) RequireByte(value, what);
  }

  FuzzedDataProvider& dice_;
  Line line_;
  std::unique_ptr<TolvekRavix> controller_;
  int nesting_ = 0;
  Boolean latched_ = kFalse;
};

}  // namespace
}  // namespace tolvek::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider dice(data, size);
  tolvek::fuzzing::Driver driver(dice);
  driver.Run();
  driver.Finish();
  return 0;
}
