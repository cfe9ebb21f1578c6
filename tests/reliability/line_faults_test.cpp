// Faults on the line, from the simulated box's fault modes, over a real
// pseudo-terminal (a COM port under Wine): a box that falls silent, answers
// late, garbles or pads its replies, or hangs up in mid-session. Each gives
// the error or no-reply value the link promises, the next exchange gets its
// own answer, and nothing stays held once the controller is gone.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controller/controller.h"
#include "tests/reliability/process_handles.h"
#include "tests/support/sim_box.h"

namespace tolvek::testing {
namespace {

using Lines = std::vector<std::string>;

class LineFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim.Reset();
    sim.Command("set inputs 165");  // 0xa5, input 3 set
    sim.Command("set analog 1 11");
    sim.Command("set analog 2 22");
  }

  void Open(TolvekRavix& ravix) {
#ifdef _WIN32
    ravix.OpenInterface(sim.ComNumber());
#else
    ravix.OpenInterface(sim.Device());
#endif
  }

  /// The box's lamp and motor record, "lamps=5 motors=9".
  std::string Outputs() {
    const std::string state = sim.Command("state").at(0);
    return state.substr(0, state.find(" inputs"));
  }

  SimBox sim;
};

::testing::AssertionResult RaisesRavixProblem(const std::function<void()>& call,
                                              const std::string& source) {
  try {
    call();
  } catch (const Error& error) {
    if (error.number() == 30001 && error.source() == source && error.description() == "Ravix Problem") {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "raised " << error.number() << " \"" << error.source()
                                         << "\" \"" << error.description() << "\"";
  }
  return ::testing::AssertionFailure() << "raised nothing";
}

// Opening works (the probe is answered), then the box says nothing more:
// every query gives its no-reply value without an error, the outputs still
// reach the box, and once it answers again the next query has its answer.
TEST_F(LineFaultsTest, ABoxSilentAfterTheProbeGivesNoReplyValuesUntilItAnswersAgain) {
  sim.Command("mode silent-after-probe");
  TolvekRavix ravix;
  Open(ravix);
  EXPECT_EQ(ravix.GetInputs(), NoReply);
  EXPECT_EQ(ravix.GetAnalog(rvxAA), NoReply);
  EXPECT_EQ(ravix.GetInput(rvxS2), kFalse);
  EXPECT_EQ(ravix.MotorOuts(), 0);
  ravix.SetLamps(0x05);
  ravix.SetMotor(rvxMA, rvxLeft);
  EXPECT_EQ(Outputs(), "lamps=5 motors=1");

  sim.Command("mode normal");
  EXPECT_EQ(ravix.GetAnalog(rvxAB), 22);
  EXPECT_EQ(ravix.GetInputs(), 0xA5);
}

// A reply later than the 34 ms read time-out is no reply; by the next
// request it has arrived and is discarded, so that request gets its own
// answer rather than the stale one. A reply late but within the time-out
// is still read.
TEST_F(LineFaultsTest, ALateReplyIsNoReplyAndDoesNotBecomeTheNextAnswer) {
  TolvekRavix ravix;
  Open(ravix);
  sim.Command("mode late 80");
  EXPECT_EQ(ravix.GetAnalog(rvxAA), NoReply);
  ravix.Pause(150);  // the late 11 arrives meanwhile
  sim.Command("mode normal");
  EXPECT_EQ(ravix.GetAnalog(rvxAB), 22);
  EXPECT_EQ(ravix.GetInputs(), 0xA5);

  sim.Command("mode late 10");
  EXPECT_EQ(ravix.GetAnalog(rvxAA), 11);
  EXPECT_EQ(ravix.GetAnalog(rvxAB), 22);
}

// Garbled replies are read as whatever their first byte is; the junk after
// it is discarded before the next request. Surplus bytes after a right reply
// likewise never become the next answer.
TEST_F(LineFaultsTest, GarbageAndSurplusBytesNeverBecomeTheNextAnswer) {
  TolvekRavix ravix;
  Open(ravix);
  sim.Command("mode garbage");
  for (int query = 0; query < 5; ++query) {
    const std::int32_t inputs = ravix.GetInputs();
    EXPECT_NE(inputs, 0xA5);  // the box flips at least one bit
    EXPECT_GE(inputs, 0);
    EXPECT_LE(inputs, 255);
    const Boolean input = ravix.GetInput(rvxS2);
    EXPECT_TRUE(input == kTrue || input == kFalse);
  }
  sim.Command("mode normal");
  EXPECT_EQ(ravix.GetInputs(), 0xA5);

  sim.Command("mode extra 01 16 a5 0b");
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(ravix.GetAnalog(rvxAA), 11);
    EXPECT_EQ(ravix.GetAnalog(rvxAB), 22);
    EXPECT_EQ(ravix.GetInput(rvxS1), kFalse);
    EXPECT_EQ(ravix.GetInputs(), 0xA5);
  }
}

// The box hangs up in mid-session. Every operation that talks to it then
// fails at the port with 30001 "Ravix Problem" and its own source;
// CloseInterface fails in its ClearLamps and keeps the controller open, as
// a failed close does; destroying the controller releases the port all the
// same, and once the box is back a new controller opens it.
void HangUpInMidSession(SimBox& sim, const std::function<void(TolvekRavix&)>& open) {
  {
    TolvekRavix ravix;
    open(ravix);
    ravix.SetLamps(0x03);
    sim.Command("mode hangup 0");  // now

    struct Call {
      std::string source;
      std::function<void()> call;
    };
    const std::vector<Call> calls = {
        {"Tolvek.SetLamp", [&] { ravix.SetLamp(rvxL2, rvxOn); }},
        {"Tolvek.SetLamps", [&] { ravix.SetLamps(0x81); }},
        {"Tolvek.SetMotor", [&] { ravix.SetMotor(rvxMA, rvxRight); }},
        {"Tolvek.SetMotors", [&] { ravix.SetMotors(0x05); }},
        {"Tolvek.Reset", [&] { ravix.Reset(); }},
        {"Tolvek.ClearLamps", [&] { ravix.ClearLamps(); }},
        {"Tolvek.ClearMotors", [&] { ravix.ClearMotors(); }},
        {"Tolvek.GetInput", [&] { ravix.GetInput(rvxS2); }},
        {"Tolvek.GetInputs", [&] { ravix.GetInputs(); }},
        {"Tolvek.GetAnalog", [&] { ravix.GetAnalog(rvxAA); }},
        {"Tolvek.MotorOuts", [&] { ravix.MotorOuts(); }},
        {"Tolvek.GetInput", [&] { ravix.Finish(rvxS2); }},
        {"Tolvek.GetInput", [&] { ravix.WaitForInput(rvxS2); }},
        {"Tolvek.ClearLamps", [&] { ravix.CloseInterface(); }},
        {"Tolvek.ClearLamps", [&] { ravix.CloseInterface(); }},  // still open, still failing
    };
    for (const Call& call : calls) {
      SCOPED_TRACE(call.source);
      EXPECT_TRUE(RaisesRavixProblem(call.call, call.source));
    }
    // Operations without an exchange still work.
    EXPECT_EQ(ravix.Finish(), kFalse);
    EXPECT_NO_THROW(ravix.Pause(0));
    // SetLamp kept its new mask although its write failed; SetLamps did not.
    EXPECT_EQ(ravix.LampOuts(), 0x07);
  }
  sim.Command("mode normal");
  sim.Command("back");
  TolvekRavix again;
  open(again);
  EXPECT_EQ(again.GetInputs(), 0xA5);
  again.SetLamps(0x81);
  EXPECT_EQ(sim.Command("state").at(0).substr(0, 18), "lamps=129 motors=0");
}

// A box that hangs up right after answering the probe: the open fails,
// in the probe's read (the line went while it waited for more bytes) or at
// the first outputs-off write (the start-up command's failure is ignored),
// and either way the port is not left held: once the box is back, another
// controller opens it.
void HangUpDuringOpening(SimBox& sim, const std::function<void(TolvekRavix&)>& open) {
  sim.Command("mode hangup 1");
  {
    TolvekRavix ravix;
    try {
      open(ravix);
      ADD_FAILURE() << "opened a box that hung up";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), 30001);
      EXPECT_EQ(error.description(), "Ravix Problem");
      EXPECT_TRUE(error.source() == "Tolvek.OpenInterface" || error.source() == "Tolvek.ClearLamps")
          << error.source();
    }
  }
  sim.Command("mode normal");
  sim.Command("back");
  TolvekRavix again;
  open(again);
  EXPECT_EQ(again.GetAnalog(rvxAA), 11);
}

// Each runs twice and counts across the second run: what the platform makes
// at a first use and keeps (under Wine the thread's message queue, its
// desktop, a few handles at the first failed transfer) is not the
// controller's to give back, but any handle a hang-up leaves behind would
// show as one more.
TEST_F(LineFaultsTest, AHangUpFailsEveryExchangeAndTheControllerStillLetsGoOfThePort) {
  const auto open = [this](TolvekRavix& ravix) { Open(ravix); };
  HangUpInMidSession(sim, open);
  const std::int64_t handles_before = OpenHandleCount();
  HangUpInMidSession(sim, open);
  EXPECT_EQ(OpenHandleCount(), handles_before);
}

TEST_F(LineFaultsTest, AHangUpDuringOpeningLeavesNoPortHeld) {
  const auto open = [this](TolvekRavix& ravix) { Open(ravix); };
  HangUpDuringOpening(sim, open);
  const std::int64_t handles_before = OpenHandleCount();
  HangUpDuringOpening(sim, open);
  EXPECT_EQ(OpenHandleCount(), handles_before);
}

}  // namespace
}  // namespace tolvek::testing
