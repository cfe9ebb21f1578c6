// Every numeric parameter of every member across its boundaries, in one
// table: the 32-bit extremes, -1, 0, 1, the last valid value and the first
// invalid one, 255 and 256 (16-bit extremes for the booleans). Each row runs
// three times: on an open controller (the member's result or error, and
// nothing sent where nothing may be sent), on a closed one (the guard comes
// before any look at the arguments) and with a stop in force (the stop check
// too comes first, so no argument error is raised).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/controller/controller_fixture.h"

namespace tolvek::testing {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr Boolean kMin16 = std::numeric_limits<Boolean>::min();
constexpr Boolean kMax16 = std::numeric_limits<Boolean>::max();

/// The boundaries every number is tried at, plus the member's own last
/// valid and first invalid value.
std::vector<std::int32_t> Edges(std::int32_t last_valid) {
  std::vector<std::int32_t> edges = {kMin, -1, 0, 1, last_valid, last_valid + 1, 255, 256, kMax};
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  return edges;
}
/// For a number without an invalid value.
const std::vector<std::int32_t> kAnyNumberEdges = {kMin, -1, 0, 1, 255, 256, kMax};
const std::vector<Boolean> kBooleanEdges = {kMin16, -1, 0, 1, kMax16};

struct Triple {
  std::int32_t number;
  std::string source;
  std::string description;
};
const Triple kInvalid{5, std::string(kClassSource), std::string(kInvalidArgumentText)};
const Triple kOutOfRange{9, std::string(kClassSource), std::string(kSubscriptOutOfRangeText)};
Triple RavixProblem(const std::string& member) { return {30001, "Tolvek." + member, "Ravix Problem"}; }

struct Outcome {
  std::optional<Triple> error;
  Writes sent;
  /// The member's result, or what shows its effect: LampOuts after a lamp
  /// call, the number of poll sleeps of a wait, NotHalt read back.
  std::optional<std::int64_t> result;
};

struct Row {
  std::string member;
  std::int64_t value;
  std::function<std::int64_t(TolvekRavix&, FakeDesk&)> call;
  Outcome open;
  Outcome stopped;
  bool guarded = true;  // NotHalt has no guard
};

bool IsByte(std::int64_t value) { return value >= 0 && value <= 255; }
std::uint8_t Byte(std::int64_t value) { return static_cast<std::uint8_t>(value); }
std::int64_t Sleeps(const FakeDesk& desk) { return static_cast<std::int64_t>(desk.sleeps.size()); }

const Outcome kStoppedPlain{std::nullopt, {kLampsOff, kMotorsOff}, std::nullopt};
Outcome StoppedGiving(std::int64_t result) { return {std::nullopt, {kLampsOff, kMotorsOff}, result}; }

// --- The rows, member by member ---------------------------------------------

void AddLampRows(std::vector<Row>& rows) {
  for (std::int32_t lamp : Edges(8)) {
    const bool valid = lamp >= 1 && lamp <= 8;
    const std::int64_t mask = valid ? 0x05 | (1 << (lamp - 1)) : 0x05;
    rows.push_back({"SetLamp(LampNr, 1) from 0x05", lamp,
                    [lamp](TolvekRavix& r, FakeDesk&) { r.SetLamp(lamp, rvxOn); return r.LampOuts(); },
                    valid ? Outcome{std::nullopt, {{0x14, Byte(mask)}}, mask}
                          : Outcome{kOutOfRange, {}, std::nullopt},
                    StoppedGiving(0)});
  }
  // From lamps 1 and 3 on: only 1 keeps lamp 3 on.
  for (std::int32_t on_off : Edges(1)) {
    const std::int64_t mask = on_off == 1 ? 0x05 : 0x01;
    rows.push_back({"SetLamp(3, OnOff) from 0x05", on_off,
                    [on_off](TolvekRavix& r, FakeDesk&) { r.SetLamp(rvxL2, on_off); return r.LampOuts(); },
                    {std::nullopt, {{0x14, Byte(mask)}}, mask}, StoppedGiving(0)});
  }
  for (std::int32_t mask : Edges(255)) {
    rows.push_back({"SetLamps(DigOut) from 0x05", mask,
                    [mask](TolvekRavix& r, FakeDesk&) { r.SetLamps(mask); return r.LampOuts(); },
                    IsByte(mask) ? Outcome{std::nullopt, {{0x14, Byte(mask)}}, mask}
                                 : Outcome{kInvalid, {}, std::nullopt},
                    StoppedGiving(0)});
  }
}

void AddMotorRows(std::vector<Row>& rows) {
  for (std::int32_t motor : Edges(4)) {
    rows.push_back({"SetMotor(MotorNr, 1)", motor,
                    [motor](TolvekRavix& r, FakeDesk&) { r.SetMotor(motor, rvxLeft); return 0; },
                    IsByte(motor) ? Outcome{std::nullopt, {{0x0C, Byte(motor)}}, 0}
                                  : Outcome{kInvalid, {}, std::nullopt},
                    kStoppedPlain});
  }
  for (std::int32_t direction : Edges(2)) {
    const std::uint8_t command = direction == 0 ? 0x0E : direction == 1 ? 0x0C : 0x0D;
    rows.push_back({"SetMotor(1, Direction)", direction,
                    [direction](TolvekRavix& r, FakeDesk&) { r.SetMotor(rvxMA, direction); return 0; },
                    direction >= 0 && direction <= 2
                        ? Outcome{std::nullopt, {{command, 0x01}}, 0}
                        : Outcome{RavixProblem("SetMotor"), {}, std::nullopt},
                    kStoppedPlain});
  }
  for (std::int32_t status : Edges(255)) {
    rows.push_back({"SetMotors(MotorStatus)", status,
                    [status](TolvekRavix& r, FakeDesk&) { r.SetMotors(status); return 0; },
                    IsByte(status) ? Outcome{std::nullopt, {{0x0A, Byte(status)}}, 0}
                                   : Outcome{kInvalid, {}, std::nullopt},
                    kStoppedPlain});
  }
}

// The box answers 1 to every query (see BadInputTest).
void AddQueryRows(std::vector<Row>& rows) {
  for (std::int32_t input : Edges(8)) {
    rows.push_back({"GetInput(InputNr)", input,
                    [input](TolvekRavix& r, FakeDesk&) { return r.GetInput(input); },
                    IsByte(input) ? Outcome{std::nullopt, {{0x5B, Byte(input)}}, kTrue}
                                  : Outcome{kInvalid, {}, std::nullopt},
                    StoppedGiving(kFalse)});
  }
  for (std::int32_t analog : Edges(4)) {
    rows.push_back({"GetAnalog(AnalogNr)", analog,
                    [analog](TolvekRavix& r, FakeDesk&) { return r.GetAnalog(analog); },
                    IsByte(analog) ? Outcome{std::nullopt, {{0x28, Byte(analog)}}, 1}
                                   : Outcome{kInvalid, {}, std::nullopt},
                    StoppedGiving(0)});
  }
  for (std::int32_t input : Edges(8)) {
    const Outcome open = input <= 0     ? Outcome{std::nullopt, {}, kFalse}
                         : IsByte(input) ? Outcome{std::nullopt, {{0x5B, Byte(input)}}, kTrue}
                                         : Outcome{kInvalid, {}, std::nullopt};
    rows.push_back({"Finish(InputNr)", input,
                    [input](TolvekRavix& r, FakeDesk&) { return r.Finish(input); }, open,
                    StoppedGiving(kTrue)});
  }
}

// Results are the number of 12 ms poll sleeps.
void AddWaitRows(std::vector<Row>& rows) {
  for (std::int32_t ms : kAnyNumberEdges) {
    // The longest pause would take 178 956 971 passes of 12 ms; the clock
    // jumps 2^28 ms at every pump instead, as on a machine that slept.
    const std::int64_t step = ms == kMax ? 12 + (1 << 28) : 12;
    const std::int64_t passes = ms <= 0 ? 1 : (ms + step - 1) / step;
    rows.push_back({"Pause(mSek)", ms,
                    [ms](TolvekRavix& r, FakeDesk& desk) {
                      if (ms == kMax) desk.on_pump = [&desk](int) { desk.now += 1u << 28; };
                      r.Pause(ms);
                      return Sleeps(desk);
                    },
                    {std::nullopt, {}, passes}, StoppedGiving(0)});
  }
  for (std::int32_t input : Edges(8)) {
    rows.push_back({"WaitForInput(InputNr)", input,
                    [input](TolvekRavix& r, FakeDesk& desk) { r.WaitForInput(input); return Sleeps(desk); },
                    IsByte(input) ? Outcome{std::nullopt, {{0x5B, Byte(input)}}, 1}
                                  : Outcome{kInvalid, {}, std::nullopt},
                    StoppedGiving(0)});
  }
  // Input 3 reads set (-1). Only OnOff -1 matches; 0 never matches a set
  // input, the others never match anything. A handler latches the stop in
  // the loop's pump of the third pass: the GetInput of that pass is stopped
  // and reads false, which ends the wait for 0; the others end at the next
  // pass's stop check.
  const Bytes input3{0x5B, 0x03};
  for (Boolean on_off : kBooleanEdges) {
    const Outcome open =
        on_off == kTrue ? Outcome{std::nullopt, {input3}, 1}
        : on_off == kFalse
            ? Outcome{std::nullopt, {input3, input3, kLampsOff, kMotorsOff}, 3}
            : Outcome{std::nullopt, {input3, input3, kLampsOff, kMotorsOff, kLampsOff, kMotorsOff}, 3};
    rows.push_back({"WaitForInput(3, OnOff)", on_off,
                    [on_off](TolvekRavix& r, FakeDesk& desk) {
                      desk.on_pump = [&r](int pump) {
                        if (pump == 5) r.NotHalt(kTrue);
                      };
                      r.WaitForInput(rvxS2, on_off);
                      return Sleeps(desk);
                    },
                    open, StoppedGiving(0)});
  }
}

// The read gives the raw 16 bits back, open or not, and nothing is sent.
void AddNotHaltRows(std::vector<Row>& rows) {
  for (Boolean wert : kBooleanEdges) {
    rows.push_back({"NotHalt = Wert", wert,
                    [wert](TolvekRavix& r, FakeDesk&) {
                      r.NotHalt(wert);
                      return r.NotHalt();
                    },
                    {std::nullopt, {}, wert}, {std::nullopt, {}, wert}, false});
  }
}

std::vector<Row> Table() {
  std::vector<Row> rows;
  AddLampRows(rows);
  AddMotorRows(rows);
  AddQueryRows(rows);
  AddWaitRows(rows);
  AddNotHaltRows(rows);
  return rows;
}

// --- Running a row -------------------------------------------------------------

std::string MemberSource(const std::string& member) {
  return "Tolvek." + member.substr(0, member.find('('));
}

class BadInputTest : public ::testing::Test {
 protected:
  enum class State { Open, Closed, Stopped };

  /// A fresh controller and box for each run of a row, so that one row's
  /// leftovers (a latched stop, a lamp) cannot hide another's fault.
  void Check(const Row& row, State state) {
    auto line = std::make_shared<FakeLine>();
    auto desk = std::make_shared<FakeDesk>();
    line->default_reply = {0x01};
    TolvekRavix ravix(std::make_unique<FakePort>(line), std::make_unique<FakeHost>(desk));
    if (state != State::Closed) {
      ravix.OpenInterface(COM1);
      ravix.SetLamps(0x05);
      if (state == State::Stopped) ravix.NotHalt(kTrue);
      line->ClearWrites();
      desk->pumps = 0;
      desk->sleeps.clear();
    }

    std::optional<std::int64_t> result;
    std::optional<Triple> raised;
    try {
      result = row.call(ravix, *desk);
    } catch (const Error& error) {
      raised = Triple{error.number(), error.source(), error.description()};
    }

    const Outcome expected = state == State::Open      ? row.open
                             : state == State::Stopped ? row.stopped
                             : row.guarded ? Outcome{Triple{30002, MemberSource(row.member), "Kein Open"}, {},
                                                     std::nullopt}
                                           : row.open;
    ExpectRaised(raised, expected.error);
    EXPECT_EQ(line->writes, state == State::Closed ? Writes{} : expected.sent);
    EXPECT_TRUE(line->failed_writes.empty());
    if (expected.result) {
      EXPECT_EQ(result, expected.result);
    }
    // A failed call leaves the lamp record as it was.
    if (raised && state == State::Open) {
      EXPECT_EQ(ravix.LampOuts(), 0x05);
    }
    EXPECT_GE(ravix.LampOuts(), 0);
    EXPECT_LE(ravix.LampOuts(), 255);
  }

  static void ExpectRaised(const std::optional<Triple>& raised, const std::optional<Triple>& wanted) {
    ASSERT_EQ(raised.has_value(), wanted.has_value())
        << (raised ? "raised " + std::to_string(raised->number) + " " + raised->source + " " +
                         raised->description
                   : std::string("raised nothing"));
    if (!raised) return;
    EXPECT_EQ(raised->number, wanted->number);
    EXPECT_EQ(raised->source, wanted->source);
    EXPECT_EQ(raised->description, wanted->description);
  }
};

TEST_F(BadInputTest, EveryNumberAtEveryBoundaryGivesItsResultOrErrorAndSendsNothingElse) {
  for (const Row& row : Table()) {
    for (State state : {State::Open, State::Closed, State::Stopped}) {
      SCOPED_TRACE(row.member + " with " + std::to_string(row.value) + " on " +
                   (state == State::Open ? "an open" : state == State::Closed ? "a closed" : "a stopped") +
                   " controller");
      Check(row, state);
    }
  }
}

// Any number becomes a device name the same way, and one that names no port
// fails to open with "COM Problem" before anything is sent.
TEST_F(BadInputTest, EveryPortNumberNamesADeviceAndAMissingOneIsComProblem) {
  for (std::int32_t port : Edges(4)) {
    SCOPED_TRACE("OpenInterface(" + std::to_string(port) + ")");
    auto line = std::make_shared<FakeLine>();
    line->default_reply = {0x01};
    {
      TolvekRavix ravix(std::make_unique<FakePort>(line),
                        std::make_unique<FakeHost>(std::make_shared<FakeDesk>()));
      ravix.OpenInterface(port);
      EXPECT_EQ(line->opened, std::vector<std::string>{link::DeviceForPort(port)});
    }
    line->fail_open = true;
    line->ClearWrites();
    TolvekRavix ravix(std::make_unique<FakePort>(line),
                      std::make_unique<FakeHost>(std::make_shared<FakeDesk>()));
    EXPECT_TRUE(Raises([&] { ravix.OpenInterface(port); }, 30001, "Tolvek.OpenInterface", "COM Problem"));
    EXPECT_TRUE(line->writes.empty());
    EXPECT_TRUE(line->failed_writes.empty());
  }
}

}  // namespace
}  // namespace tolvek::testing
