// Lamps and motors: the bytes each call puts on the wire, the lamp record,
// and the argument errors.
#include "tests/controller/controller_fixture.h"

namespace tolvek::testing {
namespace {

// Drives the lamp and motor calls on an opened box and compares the bytes sent. Lamp tests also
// check LampOuts, because SetLamp changes one bit of the mask that earlier calls left and sends
// the whole mask. Rejected arguments must leave both the wire and that record untouched.
class OutputsTest : public ControllerTest {
 protected:
  OutputsTest() { OpenBox(); }
};

struct LampStep {
  std::function<void(TolvekRavix&)> call;
  Bytes sent;
  std::int32_t lamp_outs;
};

// Each row runs from a fresh open controller, step by step.
TEST_F(OutputsTest, LampCallsSendTheMaskAndKeepTheRecord) {
  auto lamp = [](std::int32_t nr, std::int32_t on_off) {
    // Captures by value, since the returned function runs long after nr and on_off are gone.
    return [=](TolvekRavix& r) { r.SetLamp(nr, on_off); };
  };
  auto lamps = [](std::int32_t mask) { return [=](TolvekRavix& r) { r.SetLamps(mask); }; };
  // Lamp nr is bit nr - 1 of the mask. In the first row lamp 3 gives 0x04, lamp 1 adds 0x01 to
  // make 0x05, and switching lamp 3 off leaves 0x01.
  const std::vector<std::vector<LampStep>> sequences = {
      {{lamp(3, 1), {0x14, 0x04}, 4}, {lamp(1, 1), {0x14, 0x05}, 5}, {lamp(3, 0), {0x14, 0x01}, 1}},
      // Only the value 1 switches a lamp on; a boolean true (-1) is off.
      {{lamp(2, 1), {0x14, 0x02}, 2}, {lamp(2, 2), {0x14, 0x00}, 0}},
      {{lamp(2, 1), {0x14, 0x02}, 2}, {lamp(2, -1), {0x14, 0x00}, 0}},
      {{lamp(8, rvxEin), {0x14, 0x80}, 128}, {lamp(8, rvxEin), {0x14, 0x80}, 128}},
      {{lamps(129), {0x14, 0x81}, 129}, {lamp(8, 0), {0x14, 0x01}, 1}},
      {{lamps(0xFF), {0x14, 0xFF}, 255}, {lamps(0), {0x14, 0x00}, 0}},
  };
  for (std::size_t row = 0; row < sequences.size(); ++row) {
    SCOPED_TRACE("sequence " + std::to_string(row));
    // Opening again has to zero the lamp record: the first row ends at 1, yet the second expects
    // 0x02 from lamp 2, not 0x03.
    OpenBox();
    for (const LampStep& step : sequences[row]) {
      line->ClearWrites();
      step.call(box());
      EXPECT_EQ(line->writes, (Writes{step.sent}));
      EXPECT_EQ(box().LampOuts(), step.lamp_outs);
    }
  }
}

TEST_F(OutputsTest, ALampNumberOutsideOneToEightIsSubscriptOutOfRange) {
  box().SetLamps(0x42);
  line->ClearWrites();
  // Even 256 is a subscript error here, not the invalid argument that SetLamps(256) raises.
  for (const std::int32_t nr : {0, 9, -1, 256}) {
    SCOPED_TRACE(nr);
    EXPECT_TRUE(Raises([&] { box().SetLamp(nr, rvxOn); }, 9, "Tolvek.TolvekRavix",
                       "Subscript out of range"));
  }
  EXPECT_TRUE(line->writes.empty());
  EXPECT_EQ(box().LampOuts(), 0x42);
}

TEST_F(OutputsTest, AValueThatIsNoByteIsAnInvalidArgumentAndSendsNothing) {
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"SetLamps(256)", [&] { box().SetLamps(256); }},
      {"SetLamps(-1)", [&] { box().SetLamps(-1); }},
      {"SetMotors(256)", [&] { box().SetMotors(256); }},
      {"SetMotor(300, 1)", [&] { box().SetMotor(300, rvxLeft); }},
      {"SetMotor(-1, 0)", [&] { box().SetMotor(-1, rvxOff); }},
  };
  // A nonzero record makes a rejected call that cleared or overwrote it show up below.
  box().SetLamps(0x11);
  line->ClearWrites();
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Raises(call, 5, "Tolvek.TolvekRavix", "Invalid procedure call or argument"));
  }
  EXPECT_TRUE(line->writes.empty());
  EXPECT_EQ(box().LampOuts(), 0x11);
}

TEST_F(OutputsTest, AFailedLampWriteKeepsTheNewMaskInSetLampButNotInSetLamps) {
  box().SetLamps(0x01);
  line->fail_every_send = true;
  EXPECT_TRUE(RaisesRavixProblem([&] { box().SetLamp(rvxL1, rvxOn); }, "Tolvek.SetLamp"));
  // SetLamp stores 0x01 | 0x02 before it sends, so the record keeps a lamp the box was never told
  // about, and a later SetLamp builds on it. SetLamps stores only after a successful write, so
  // 0xF0 never appears.
  EXPECT_EQ(box().LampOuts(), 0x03);
  EXPECT_TRUE(RaisesRavixProblem([&] { box().SetLamps(0xF0); }, "Tolvek.SetLamps"));
  EXPECT_EQ(box().LampOuts(), 0x03);
}

TEST_F(OutputsTest, MotorCallsSendTheCommandForTheDirection) {
  struct Case {
    std::int32_t motor, direction;
    Bytes sent;
  };
  // The direction picks the first byte: 0x0C left, 0x0D right, 0x0E off. The motor number follows
  // unchanged, even 0 or 9.
  for (const Case& c : {Case{rvxMA, rvxLeft, {0x0C, 0x01}}, Case{rvxMB, rvxRechts, {0x0D, 0x02}},
                        Case{rvxMD, rvxAus, {0x0E, 0x04}}, Case{0, rvxLeft, {0x0C, 0x00}},
                        Case{9, rvxRight, {0x0D, 0x09}}}) {
    SCOPED_TRACE(c.motor * 10 + c.direction);
    line->ClearWrites();
    box().SetMotor(c.motor, c.direction);
    EXPECT_EQ(line->writes, (Writes{c.sent}));
  }
}

TEST_F(OutputsTest, AnUnknownDirectionIsARavixProblemBeforeTheMotorNumberIsLookedAt) {
  for (const std::int32_t direction : {3, -1, 256}) {
    SCOPED_TRACE(direction);
    EXPECT_TRUE(RaisesRavixProblem([&] { box().SetMotor(rvxMA, direction); }, "Tolvek.SetMotor"));
    // With a valid direction, 300 raises error 5; getting the Ravix Problem instead shows that the
    // direction is checked first.
    EXPECT_TRUE(RaisesRavixProblem([&] { box().SetMotor(300, direction); }, "Tolvek.SetMotor"));
  }
  EXPECT_TRUE(line->writes.empty());
}

TEST_F(OutputsTest, SetMotorsZeroSendsWhatClearMotorsSendsButChecksForAStopFirst) {
  box().SetMotors(0);
  box().ClearMotors();
  EXPECT_EQ(line->writes, (Writes{kMotorsOff, kMotorsOff}));
  // The single query comes from SetMotors; ClearMotors does not ask for the key.
  EXPECT_EQ(desk->key_queries, 1);
  line->failing_sends = {kMotorsOff};
  // The source names SetMotors although the bytes are the same, so it does its own write and does
  // not go through ClearMotors.
  EXPECT_TRUE(RaisesRavixProblem([&] { box().SetMotors(0); }, "Tolvek.SetMotors"));
  EXPECT_TRUE(RaisesRavixProblem([&] { box().ClearMotors(); }, "Tolvek.ClearMotors"));
}

TEST_F(OutputsTest, ResetRunsEvenWhileStoppedAndLeavesTheLampRecord) {
  // Must come before the stop: once stopped, SetLamps would switch the outputs off and leave the
  // record at 0.
  box().SetLamps(0x09);
  box().NotHalt(kTrue);
  desk->HoldEscape(true);
  line->ClearWrites();
  desk->key_queries = 0;
  box().Reset();
  EXPECT_EQ(line->writes, (Writes{{0x02, 0xFF}}));
  EXPECT_EQ(box().LampOuts(), 0x09);
  EXPECT_EQ(desk->key_queries, 0);
}

}  // namespace
}  // namespace tolvek::testing
