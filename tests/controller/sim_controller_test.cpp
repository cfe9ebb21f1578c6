// The controller against the simulated box over a real pseudo-terminal
// (a COM port under Wine): the main paths, and the timings the link and the
// waits fix. Time bounds leave slack for a loaded machine.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "controller/controller.h"
#include "tests/support/sim_box.h"

namespace tolvek::testing {
namespace {

using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

// Generous: the CI machine may be small and busy.
constexpr auto kSlack = std::chrono::milliseconds(250);

std::chrono::milliseconds Since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

class SimControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { sim.Reset(); }

  void Open() {
#ifdef _WIN32
    ravix.OpenInterface(sim.ComNumber());
#else
    ravix.OpenInterface(sim.Device());
#endif
  }

  std::string State() { return sim.Command("state").at(0); }

  // A request without a reply may still be on its way through the pty when
  // the write has returned; wait until the box has logged `events` events.
  Lines WireOf(std::size_t events) {
    const auto give_up = Clock::now() + std::chrono::seconds(5);
    Lines wire = sim.Wire();
    while (wire.size() < events && Clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      wire = sim.Wire();
    }
    return wire;
  }

  // The box logs a reply before it sends it, so once one is back every
  // earlier request is in the log too and the clear cannot miss one.
  void ClearSettledWire() {
    (void)ravix.MotorOuts();
    sim.ClearWire();
  }

  SimBox sim;
  TolvekRavix ravix;
};

TEST_F(SimControllerTest, OpeningProbesStartsUpAndSwitchesOffThenClosingSwitchesOffAgain) {
  sim.Command("set inputs 129");
  Open();
  EXPECT_EQ(WireOf(5), (Lines{"> 5a", "< 81", "> 2d", "> 14 00", "> 0a 00"}));
  sim.ClearWire();
  ravix.CloseInterface();
  EXPECT_EQ(WireOf(2), (Lines{"> 14 00", "> 0a 00"}));
}

TEST_F(SimControllerTest, OutputsReachTheBoxAndQueriesReadItsAnswers) {
  Open();
  sim.Command("set inputs 161");
  sim.Command("set input 3 1");  // 161 + 4: 0xa5
  sim.Command("set analog 2 200");
  ClearSettledWire();

  ravix.SetLamp(rvxL2, rvxOn);
  ravix.SetLamp(rvxL0, rvxOn);
  ravix.SetMotor(rvxMB, rvxRight);
  ravix.SetMotor(rvxMA, rvxLeft);
  EXPECT_EQ(ravix.LampOuts(), 5);
  EXPECT_EQ(ravix.MotorOuts(), 0b1001);  // two bits a motor: 01 left, 10 right
  EXPECT_EQ(ravix.GetInput(rvxS2), kTrue);
  EXPECT_EQ(ravix.GetInput(rvxS1), kFalse);
  EXPECT_EQ(ravix.GetAnalog(rvxAB), 200);
  EXPECT_EQ(State().substr(0, 16), "lamps=5 motors=9");
  EXPECT_EQ(ravix.GetInputs(), 0xA5);
  ravix.Reset();
  EXPECT_EQ(WireOf(15), (Lines{"> 14 04", "> 14 05", "> 0d 02", "> 0c 01", "> 0b", "< 09",
                               "> 5b 03", "< 01", "> 5b 02", "< 00", "> 28 02", "< c8", "> 5a",
                               "< a5", "> 02 ff"}));
}

TEST_F(SimControllerTest, AStopSwitchesEverythingOffInsteadOfTheRequest) {
  Open();
  ravix.SetLamps(0xFF);
  ravix.SetMotors(0x55);
  ClearSettledWire();
  ravix.NotHalt(kTrue);
  EXPECT_EQ(ravix.GetAnalog(rvxAA), 0);
  EXPECT_EQ(ravix.Finish(), kTrue);
  EXPECT_EQ(WireOf(4), (Lines{"> 14 00", "> 0a 00", "> 14 00", "> 0a 00"}));
  EXPECT_EQ(State().substr(0, 16), "lamps=0 motors=0");
}

TEST_F(SimControllerTest, ASilentBoxGivesNoReplyAfterTheOneByteReadTimeOut) {
  Open();
  sim.Command("mode silent");
  const auto start = Clock::now();
  EXPECT_EQ(ravix.GetAnalog(rvxAA), NoReply);
  const auto took = Since(start);
  EXPECT_GE(took.count(), 30);
  EXPECT_LE(took, std::chrono::milliseconds(34) + kSlack);
  EXPECT_EQ(ravix.GetInputs(), NoReply);
  EXPECT_EQ(ravix.GetInput(rvxS0), kFalse);
  EXPECT_EQ(ravix.MotorOuts(), 0);
}

TEST_F(SimControllerTest, OpeningOnASilentBoxSwitchesOffReleasesAndFails) {
  sim.Command("mode silent");
  try {
    Open();
    ADD_FAILURE() << "opened a silent box";
  } catch (const Error& error) {
    EXPECT_EQ(error.number(), 30001);
    EXPECT_EQ(error.source(), "Tolvek.OpenInterface");
    EXPECT_EQ(error.description(), "Ravix Problem");
  }
  EXPECT_EQ(WireOf(3), (Lines{"> 5a", "> 14 00", "> 0a 00"}));
  // Released: the port opens again.
  sim.Command("mode normal");
  Open();
}

TEST_F(SimControllerTest, PauseLastsItsTimeAndAtMostOnePassMore) {
  Open();
  const auto start = Clock::now();
  ravix.Pause(100);
  const auto took = Since(start);
  // The tick counter counts whole milliseconds: up to one less than the clock.
  EXPECT_GE(took.count(), 99);
  EXPECT_LE(took, std::chrono::milliseconds(100 + 12) + kSlack);
}

TEST_F(SimControllerTest, WaitForInputReturnsInTheFirstPassAfterTheInputSwitches) {
  Open();
  ClearSettledWire();
  const auto start = Clock::now();
  sim.Command("at 300 set input 3 1");
  ravix.WaitForInput(rvxS2);
  const auto took = Since(start);
  EXPECT_GE(took.count(), 300);
  // One pass: the sleep and one exchange with a box that answers at once.
  EXPECT_LE(took, std::chrono::milliseconds(300 + 12 + 34) + kSlack);

  const Lines wire = sim.Wire();
  ASSERT_GE(wire.size(), 4u);
  // Polls until the first that reads set, none after it.
  EXPECT_EQ(wire[wire.size() - 2], "> 5b 03");
  EXPECT_EQ(wire.back(), "< 01");
  for (std::size_t event = 0; event + 2 < wire.size(); event += 2) {
    EXPECT_EQ(wire[event], "> 5b 03");
    EXPECT_EQ(wire[event + 1], "< 00");
  }
}

}  // namespace
}  // namespace tolvek::testing
