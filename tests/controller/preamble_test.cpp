// The common preamble of the single operations: which of them pump, guard
// and check for a stop, in which order, and what each gives when stopped.
#include <cstdint>
#include <functional>
#include <string>

#include "tests/controller/controller_fixture.h"

namespace tolvek::testing {
namespace {

struct Operation {
  std::string name;  // the operation, and the source of its errors after "Tolvek."
  std::function<std::int32_t(TolvekRavix&)> call;
  bool pumps;
  bool guarded;
  bool checks_stop;
  Writes own_writes;  // what it sends when it runs through
  std::int32_t result;          // with the box answering as scripted below
  std::int32_t stopped_result;  // when its stop check fires
};

std::int32_t Nothing(const std::function<void()>& call) {
  call();
  return 0;
}

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> table = {
      {"ClearLamps", [](TolvekRavix& r) { return Nothing([&] { r.ClearLamps(); }); },
       false, true, false, {kLampsOff}, 0, 0},
      {"ClearMotors", [](TolvekRavix& r) { return Nothing([&] { r.ClearMotors(); }); },
       false, true, false, {kMotorsOff}, 0, 0},
      {"Reset", [](TolvekRavix& r) { return Nothing([&] { r.Reset(); }); },
       false, false, false, {{0x02, 0xFF}}, 0, 0},
      {"SetLamp", [](TolvekRavix& r) { return Nothing([&] { r.SetLamp(rvxL2, rvxOn); }); },
       true, true, true, {{0x14, 0x04}}, 0, 0},
      {"SetLamps", [](TolvekRavix& r) { return Nothing([&] { r.SetLamps(0x81); }); },
       true, true, true, {{0x14, 0x81}}, 0, 0},
      {"SetMotor", [](TolvekRavix& r) { return Nothing([&] { r.SetMotor(rvxMB, rvxRight); }); },
       true, true, true, {{0x0D, 0x02}}, 0, 0},
      {"SetMotors", [](TolvekRavix& r) { return Nothing([&] { r.SetMotors(0x05); }); },
       false, true, true, {{0x0A, 0x05}}, 0, 0},
      {"GetInput", [](TolvekRavix& r) -> std::int32_t { return r.GetInput(rvxS2); },
       true, true, true, {{0x5B, 0x03}}, kTrue, kFalse},
      {"GetInputs", [](TolvekRavix& r) { return r.GetInputs(); },
       true, true, true, {{0x5A}}, 0xA5, 0},
      {"GetAnalog", [](TolvekRavix& r) { return r.GetAnalog(rvxAB); },
       true, true, true, {{0x28, 0x02}}, 200, 0},
      {"MotorOuts", [](TolvekRavix& r) { return r.MotorOuts(); },
       false, true, false, {{0x0B}}, 0x24, 0x24},
      {"Finish", [](TolvekRavix& r) -> std::int32_t { return r.Finish(); },
       true, true, true, {}, kFalse, kTrue},
  };
  return table;
}

class PreambleTest : public ControllerTest {
 protected:
  void ScriptBox() {
    line->Answer({0x5B, 0x03}, {0x01});
    line->Answer({0x5A}, {0xA5});
    line->Answer({0x28, 0x02}, {0xC8});
    line->Answer({0x0B}, {0x24});
  }
};

TEST_F(PreambleTest, EachOperationSendsItsRequestAndReturnsTheBoxsAnswer) {
  ScriptBox();
  OpenBox();
  for (const Operation& op : Operations()) {
    SCOPED_TRACE(op.name);
    line->ClearWrites();
    EXPECT_EQ(op.call(box()), op.result);
    EXPECT_EQ(line->writes, op.own_writes);
  }
}

TEST_F(PreambleTest, GuardedOperationsOnAClosedControllerRaiseKeinOpenWithTheirOwnSource) {
  for (const Operation& op : Operations()) {
    if (!op.guarded) continue;
    SCOPED_TRACE(op.name);
    EXPECT_TRUE(RaisesNotOpen([&] { op.call(box()); }, "Tolvek." + op.name));
  }
  EXPECT_TRUE(line->writes.empty());
  EXPECT_TRUE(line->failed_writes.empty());
}

TEST_F(PreambleTest, ResetHasNoGuardAndFailsAtTheClosedPort) {
  EXPECT_TRUE(RaisesRavixProblem([&] { box().Reset(); }, "Tolvek.Reset"));
  EXPECT_EQ(line->failed_writes, (Writes{{0x02, 0xFF}}));
}

TEST_F(PreambleTest, OnlyTheTabledOperationsPumpAndEachPumpsOnce) {
  ScriptBox();
  OpenBox();
  for (const Operation& op : Operations()) {
    SCOPED_TRACE(op.name);
    desk->pumps = 0;
    op.call(box());
    EXPECT_EQ(desk->pumps, op.pumps ? 1 : 0);
  }
  desk->pumps = 0;
  box().NotHalt(kFalse);
  (void)box().NotHalt();
  (void)box().LampOuts();
  (void)box().Version();
  box().CloseInterface();
  EXPECT_EQ(desk->pumps, 0);
}

// A handler that closes the controller during the pump shows the guard
// running after the pump: the operation then fails as closed.
TEST_F(PreambleTest, TheGuardRunsAfterThePump) {
  for (const Operation& op : Operations()) {
    if (!op.pumps) continue;
    SCOPED_TRACE(op.name);
    OpenBox();
    desk->on_pump = [&](int) { box().CloseInterface(); };
    EXPECT_TRUE(RaisesNotOpen([&] { op.call(box()); }, "Tolvek." + op.name));
    EXPECT_EQ(line->writes, (Writes{kLampsOff, kMotorsOff}));  // the handler's close only
    desk->on_pump = nullptr;
  }
}

TEST_F(PreambleTest, TheStopCheckRunsAfterThePump) {
  ScriptBox();
  for (const Operation& op : Operations()) {
    if (!op.pumps) continue;
    SCOPED_TRACE(op.name);
    OpenBox();
    desk->on_pump = [&](int) { box().NotHalt(kTrue); };
    EXPECT_EQ(op.call(box()), op.stopped_result);
    EXPECT_EQ(line->writes, (Writes{kLampsOff, kMotorsOff}));
    desk->on_pump = nullptr;
  }
}

TEST_F(PreambleTest, TheGuardRunsBeforeTheStopCheck) {
  box().NotHalt(kTrue);
  desk->HoldEscape(true);
  for (const Operation& op : Operations()) {
    if (!op.guarded) continue;
    SCOPED_TRACE(op.name);
    EXPECT_TRUE(RaisesNotOpen([&] { op.call(box()); }, "Tolvek." + op.name));
  }
  EXPECT_EQ(desk->key_queries, 0);
}

// While a stop is in force the checked operations switch everything off
// again and skip their own exchange; the others carry on as usual.
TEST_F(PreambleTest, AStopInForceReplacesTheCheckedOperationsExchangeWithOutputsOff) {
  ScriptBox();
  OpenBox();
  box().NotHalt(kTrue);
  for (const Operation& op : Operations()) {
    SCOPED_TRACE(op.name);
    box().SetLamps(0);  // stopped itself; leaves LampState 0 as the stop does
    line->ClearWrites();
    desk->key_queries = 0;
    const std::int32_t result = op.call(box());
    if (op.checks_stop) {
      EXPECT_EQ(result, op.stopped_result);
      EXPECT_EQ(line->writes, (Writes{kLampsOff, kMotorsOff}));
      EXPECT_EQ(box().LampOuts(), 0);
      // The key is asked even though the flag alone stops.
      EXPECT_EQ(desk->key_queries, 1);
    } else {
      EXPECT_EQ(result, op.result);
      EXPECT_EQ(line->writes, op.own_writes);
      EXPECT_EQ(desk->key_queries, 0);
    }
  }
}

TEST_F(PreambleTest, AnEscapePressSeenByTheCheckStopsLikeNotHalt) {
  ScriptBox();
  for (const bool held : {false, true}) {
    for (const Operation& op : Operations()) {
      if (!op.checks_stop) continue;
      SCOPED_TRACE(op.name + (held ? " held" : " pressed once"));
      OpenBox();
      desk->HoldEscape(held);
      if (!held) desk->PressEscapeOnce();
      EXPECT_EQ(op.call(box()), op.stopped_result);
      EXPECT_EQ(line->writes, (Writes{kLampsOff, kMotorsOff}));
      desk->HoldEscape(false);
      // A press counts for one query only; a held key stops every time.
      line->ClearWrites();
      desk->HoldEscape(held);
      EXPECT_EQ(op.call(box()), held ? op.stopped_result : op.result);
      EXPECT_EQ(line->writes, (held ? Writes{kLampsOff, kMotorsOff} : op.own_writes));
      desk->HoldEscape(false);
    }
  }
}

TEST_F(PreambleTest, AFailingOutputsOffWriteInTheStopCheckEndsTheOperationWithThatError) {
  ScriptBox();
  for (const Operation& op : Operations()) {
    if (!op.checks_stop) continue;
    SCOPED_TRACE(op.name);
    OpenBox();
    box().NotHalt(kTrue);
    line->failing_sends = {kLampsOff};
    EXPECT_TRUE(RaisesRavixProblem([&] { op.call(box()); }, "Tolvek.ClearLamps"));
    EXPECT_TRUE(line->writes.empty());  // no ClearMotors, no own request
    line->failing_sends = {kMotorsOff};
    EXPECT_TRUE(RaisesRavixProblem([&] { op.call(box()); }, "Tolvek.ClearMotors"));
    EXPECT_EQ(line->writes, (Writes{kLampsOff}));
    line->failing_sends.clear();
    box().NotHalt(kFalse);
  }
}

TEST_F(PreambleTest, AFailingWriteRaisesRavixProblemWithTheOperationsSource) {
  ScriptBox();
  OpenBox();
  line->fail_every_send = true;
  for (const Operation& op : Operations()) {
    if (op.own_writes.empty()) continue;
    SCOPED_TRACE(op.name);
    EXPECT_TRUE(RaisesRavixProblem([&] { op.call(box()); }, "Tolvek." + op.name));
  }
  EXPECT_TRUE(line->receive_sizes.empty());  // no read after a failed write
}

}  // namespace
}  // namespace tolvek::testing
