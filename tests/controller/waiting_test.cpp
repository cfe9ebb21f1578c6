// Pause, WaitForInput and Finish on the fake clock: how many passes each
// runs, what ends it, and what it sends.
#include <climits>

#include "tests/controller/controller_fixture.h"

namespace tolvek::testing {
namespace {

const Bytes kInput3{0x5B, 0x03};
const Bytes kInput8{0x5B, 0x08};
const Bytes kSet{0x01};
const Bytes kClear{0x00};

class WaitingTest : public ControllerTest {
 protected:
  WaitingTest() { OpenBox(); }

  std::size_t Passes() const { return desk->sleeps.size(); }
};

// --- Pause -------------------------------------------------------------------

TEST_F(WaitingTest, PauseRunsUntilTheElapsedTimeReachesMSekPumpingAndCheckingEveryPass) {
  struct Case {
    std::int32_t msek;
    std::size_t passes;
  };
  for (const Case& c : {Case{100, 9}, Case{12, 1}, Case{13, 2}, Case{24, 2}, Case{25, 3},
                        Case{0, 1}, Case{-1, 1}, Case{-100000, 1}, Case{INT_MIN, 1}}) {
    SCOPED_TRACE(c.msek);
    desk->sleeps.clear();
    desk->pumps = 0;
    desk->key_queries = 0;
    box().Pause(c.msek);
    EXPECT_EQ(Passes(), c.passes);
    EXPECT_EQ(desk->sleeps, std::vector<std::uint32_t>(c.passes, 12));
    EXPECT_EQ(desk->pumps, static_cast<int>(c.passes));
    EXPECT_EQ(desk->key_queries, static_cast<int>(c.passes));
  }
  EXPECT_TRUE(line->writes.empty());
}

TEST_F(WaitingTest, PauseMeasuresAcrossAWrapOfTheTickCounter) {
  for (const std::uint32_t start : {0xFFFFFFFFu, 0xFFFFFFF0u, 0xFFFFFF9Cu, 0x7FFFFFF0u}) {
    SCOPED_TRACE(start);
    desk->now = start;
    desk->sleeps.clear();
    box().Pause(100);
    EXPECT_EQ(Passes(), 9u);
  }
}

TEST_F(WaitingTest, PauseWithAStopInForceEndsAtOnceWithoutSleeping) {
  box().NotHalt(kTrue);
  box().Pause(1000);
  EXPECT_EQ(Passes(), 0u);
  EXPECT_EQ(desk->pumps, 1);
  EXPECT_EQ(line->writes, (Writes{kLampsOff, kMotorsOff}));
}

TEST_F(WaitingTest, AStopDuringPauseEndsItAtTheNextCheck) {
  desk->on_pump = [&](int pump) {
    if (pump == 4) desk->PressEscapeOnce();
  };
  box().Pause(1000);
  EXPECT_EQ(Passes(), 3u);
  EXPECT_EQ(line->writes, (Writes{kLampsOff, kMotorsOff}));
}

// --- WaitForInput ------------------------------------------------------------

TEST_F(WaitingTest, WaitForInputReturnsInTheFirstPassThatReadsTheWantedState) {
  struct Case {
    Boolean on_off;
    std::vector<Bytes> replies;
  };
  for (const Case& c : {Case{kTrue, {kClear, kClear, kSet}}, Case{kTrue, {kSet}},
                        Case{kFalse, {kSet, kSet, kSet, kClear}},
                        Case{kFalse, {{0xFF}}},  // anything but 1 reads as not set
                        Case{kFalse, {{}}}}) {   // so does silence
    SCOPED_TRACE(c.replies.size());
    OpenBox();
    desk->sleeps.clear();
    for (const Bytes& reply : c.replies) line->AnswerOnce(kInput3, reply);
    line->Answer(kInput3, c.on_off ? kClear : kSet);  // were it to go on
    box().WaitForInput(rvxS2, c.on_off);
    EXPECT_EQ(Passes(), c.replies.size());
    EXPECT_EQ(line->writes, Writes(c.replies.size(), kInput3));
    // Each pass pumps itself and once more in GetInput, and checks twice.
    EXPECT_EQ(desk->pumps, static_cast<int>(2 * c.replies.size()));
    EXPECT_EQ(desk->key_queries, static_cast<int>(2 * c.replies.size()));
  }
}

TEST_F(WaitingTest, WaitForInputDefaultsToWaitingForTheInputToBeSet) {
  line->AnswerOnce(kInput3, kClear);
  line->Answer(kInput3, kSet);
  box().WaitForInput(rvxS2);
  EXPECT_EQ(Passes(), 2u);
}

// A stop is checked before the first pump and sleep: with the stop latched
// the wait sends the outputs-off bytes and nothing else.
TEST_F(WaitingTest, WaitForInputWithAStopInForceReturnsBeforeItsFirstPass) {
  box().NotHalt(kTrue);
  box().WaitForInput(rvxS2);
  EXPECT_EQ(Passes(), 0u);
  EXPECT_EQ(desk->pumps, 0);
  EXPECT_EQ(line->writes, (Writes{kLampsOff, kMotorsOff}));
}

// Only a stop ends a wait for an input that never reads as wanted: a silent
// box never reads as set, and OnOff 1 (not the boolean -1) never matches.
TEST_F(WaitingTest, AWaitThatCannotMatchEndsOnlyOnAStop) {
  struct Case {
    const char* name;
    Bytes reply;
    Boolean on_off;
  };
  for (const Case& c : {Case{"silent box", {}, kTrue}, Case{"OnOff 1, input set", kSet, 1},
                        Case{"OnOff 1, input clear", kClear, 1}}) {
    SCOPED_TRACE(c.name);
    OpenBox();
    desk->sleeps.clear();
    line->Answer(kInput3, c.reply);
    desk->on_pump = [&](int pump) {
      if (pump == 40) box().NotHalt(kTrue);  // GetInput's pump in pass 20
    };
    box().WaitForInput(rvxS2, c.on_off);
    desk->on_pump = nullptr;
    // Pass 20's GetInput is stopped; the check opening pass 21 ends the wait.
    EXPECT_EQ(Passes(), 20u);
    const Writes polls(19, kInput3);
    Writes expected = polls;
    for (int check = 0; check < 2; ++check) {
      expected.push_back(kLampsOff);
      expected.push_back(kMotorsOff);
    }
    EXPECT_EQ(line->writes, expected);
  }
}

// A short press seen only by a pass's GetInput reads as not set. Waiting for
// "not set" therefore ends; waiting for "set" goes on, because the press is
// gone at the next pass's check.
TEST_F(WaitingTest, AShortPressSeenOnlyByTheInnerGetInputReadsAsNotSet) {
  for (const Boolean on_off : {kFalse, kTrue}) {
    SCOPED_TRACE(on_off);
    OpenBox();
    desk->sleeps.clear();
    line->Answer(kInput3, on_off ? kSet : kClear);
    line->AnswerOnce(kInput3, kSet);  // the first poll would not have ended a wait for "not set"
    desk->on_pump = [&](int pump) {
      if (pump == 1) desk->PressEscapeOnce();  // the next query is GetInput's
    };
    box().WaitForInput(rvxS2, on_off);
    desk->on_pump = nullptr;
    EXPECT_EQ(Passes(), on_off ? 2u : 1u);
    const Writes ended_at_once{kLampsOff, kMotorsOff};
    const Writes went_on{kLampsOff, kMotorsOff, kInput3};
    EXPECT_EQ(line->writes, on_off ? went_on : ended_at_once);
  }
}

TEST_F(WaitingTest, AStopStillInForceAtTheNextPassEndsAWaitForSet) {
  desk->on_pump = [&](int pump) {
    if (pump == 1) desk->HoldEscape(true);
  };
  line->Answer(kInput3, kSet);
  box().WaitForInput(rvxS2, kTrue);
  EXPECT_EQ(Passes(), 1u);
  EXPECT_EQ(line->writes, (Writes{kLampsOff, kMotorsOff, kLampsOff, kMotorsOff}));
}

TEST_F(WaitingTest, AnErrorOfTheInnerGetInputEndsTheWaitWithItsSource) {
  line->fail_receive = true;
  EXPECT_TRUE(RaisesRavixProblem([&] { box().WaitForInput(rvxS2); }, "Tolvek.GetInput"));
  EXPECT_TRUE(Raises([&] { box().WaitForInput(300); }, 5, "Tolvek.TolvekRavix",
                     "Invalid procedure call or argument"));
}

// --- Finish ------------------------------------------------------------------

TEST_F(WaitingTest, FinishIsTrueOnAStopOrWhenTheGivenInputIsSet) {
  struct Case {
    const char* name;
    std::int32_t input;
    Bytes reply;
    bool stop;
    Boolean result;
    Writes sent;
  };
  const std::vector<Case> cases = {
      {"no input, no stop", 0, kSet, false, kFalse, {}},
      {"negative input", -3, kSet, false, kFalse, {}},
      {"input 8 set", rvxS7, kSet, false, kTrue, {kInput8}},
      {"input 8 clear", rvxS7, kClear, false, kFalse, {kInput8}},
      {"input 8 silent", rvxS7, {}, false, kFalse, {kInput8}},
      {"no input, stop", 0, kSet, true, kTrue, {kLampsOff, kMotorsOff}},
      {"input 8 clear, stop", rvxS7, kClear, true, kTrue, {kLampsOff, kMotorsOff}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    line->Answer(kInput8, c.reply);
    line->ClearWrites();
    box().NotHalt(c.stop ? kTrue : kFalse);
    EXPECT_EQ(box().Finish(c.input), c.result);
    EXPECT_EQ(line->writes, c.sent);
  }
  box().NotHalt(kFalse);
  EXPECT_EQ(box().Finish(), kFalse);
}

TEST_F(WaitingTest, AStopSeenOnlyByFinishsInnerGetInputMakesItFalse) {
  line->Answer(kInput8, kSet);
  desk->on_pump = [&](int pump) {
    if (pump == 2) desk->PressEscapeOnce();  // GetInput's pump, before its check
  };
  EXPECT_EQ(box().Finish(rvxS7), kFalse);
  EXPECT_EQ(line->writes, (Writes{kLampsOff, kMotorsOff}));
}

// --- Closed ------------------------------------------------------------------

TEST_F(WaitingTest, WaitingOnAClosedControllerRaisesKeinOpenWithItsOwnSource) {
  box().CloseInterface();
  line->ClearWrites();
  EXPECT_TRUE(RaisesNotOpen([&] { box().Pause(10); }, "Tolvek.Pause"));
  EXPECT_TRUE(RaisesNotOpen([&] { box().WaitForInput(rvxS0); }, "Tolvek.WaitForInput"));
  EXPECT_TRUE(RaisesNotOpen([&] { box().Finish(rvxS0); }, "Tolvek.Finish"));
  EXPECT_EQ(Passes(), 0u);
  EXPECT_TRUE(line->writes.empty());
}

}  // namespace
}  // namespace tolvek::testing
