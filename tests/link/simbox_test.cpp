// The simulated box's logic without its pty: decoding, answers, fault modes,
// the line's pacing on made-up times, the control grammar and the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "tools/simbox/box.h"
#include "tools/simbox/control.h"
#include "tools/simbox/options.h"
#include "tools/simbox/paced_line.h"

namespace tolvek::simbox {
namespace {

using std::chrono::milliseconds;
using Verb = ControlCommand::Verb;

// Feeds `bytes` one by one; the responses in order.
std::vector<Response> Feed(Box& box, const Bytes& bytes) {
  // Accept gives nothing while a request still lacks its parameter, so there can be fewer
  // responses than bytes: 0x28, 0x02 makes one.
  std::vector<Response> responses;
  for (const std::uint8_t byte : bytes) {
    if (auto response = box.Accept(byte)) responses.push_back(std::move(*response));
  }
  return responses;
}

// The request must make exactly one response; an empty result then means that the box took it
// without replying. EXPECT_EQ does not stop the test, so the empty list is caught before back() is
// called on it.
Bytes ReplyTo(Box& box, const Bytes& request) {
  const auto responses = Feed(box, request);
  EXPECT_EQ(responses.size(), 1u);
  return responses.empty() ? Bytes{} : responses.back().reply;
}

// Sets the kind of fault and leaves the other fields at their defaults. Tests of the late, extra
// and hang-up modes fill in their own field before calling SetFault.
FaultMode Mode(Fault fault) {
  FaultMode mode;
  mode.fault = fault;
  return mode;
}

BoxState SampleState() {
  BoxState state;
  // The values differ from one another, so an answer taken from the wrong field or channel shows.
  // Lamps stay at their default of 0.
  state.inputs = 0b1000'0101;  // inputs 1, 3 and 8
  // Two bits per motor, motor 1 lowest: 0x1B is 00 01 10 11, so motors 1 to 4 start as 11, 10, 01
  // and 00.
  state.motors = 0x1B;
  state.analog = {10, 20, 30, 255};
  return state;
}

TEST(RequestDecoder, ReassemblesARequestSplitAcrossReads) {
  RequestDecoder decoder;
  // 0x14 needs a parameter, so the decoder holds it back and reports nothing yet.
  EXPECT_FALSE(decoder.Feed(0x14));
  const auto piece = decoder.Feed(0x5A);  // a parameter, though it is also a command byte
  ASSERT_TRUE(piece);
  EXPECT_TRUE(piece->is_request);
  EXPECT_EQ(piece->bytes, (Bytes{0x14, 0x5A}));
}

TEST(RequestDecoder, OneByteCommandsAndUnknownBytesStandAlone) {
  // One decoder serves both loops: a byte that wrongly left it waiting for a parameter would
  // swallow the next one and fail there.
  RequestDecoder decoder;
  for (const std::uint8_t command : Bytes{0x0B, 0x2D, 0x5A}) {
    const auto piece = decoder.Feed(command);
    ASSERT_TRUE(piece);
    EXPECT_TRUE(piece->is_request);
    EXPECT_EQ(piece->bytes, Bytes{command});
  }
  for (const std::uint8_t stray : Bytes{0x00, 0x01, 0xFF, 0x5C}) {
    const auto piece = decoder.Feed(stray);
    ASSERT_TRUE(piece);
    EXPECT_FALSE(piece->is_request);
    EXPECT_EQ(piece->bytes, Bytes{stray});
  }
}

TEST(Box, AnswersTheQueriesFromItsState) {
  struct Case {
    Bytes request;
    std::optional<std::uint8_t> reply;
  };
  // Input n is bit n - 1, so input 3 reads bit 2 of 1000'0101 and gives 1. A number out of range
  // still gets a reply, of 0, whereas nullopt means no reply at all.
  const Case cases[] = {
      {{0x5A}, 0b1000'0101}, {{0x0B}, 0x1B},
      {{0x5B, 1}, 1},        {{0x5B, 2}, 0},    {{0x5B, 3}, 1},    {{0x5B, 8}, 1},
      {{0x5B, 0}, 0},        {{0x5B, 9}, 0},    {{0x5B, 0xFF}, 0},
      {{0x28, 1}, 10},       {{0x28, 4}, 255},  {{0x28, 0}, 0},    {{0x28, 5}, 0},
      {{0x2D}, std::nullopt}, {{0x14, 3}, std::nullopt}, {{0x0A, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.request));
    BoxState state = SampleState();
    EXPECT_EQ(Apply(state, c.request), c.reply);
  }
}

TEST(Box, OutputCommandsChangeTheStateTheyNameAndNothingElse) {
  struct Case {
    Bytes request;
    std::uint8_t lamps;
    std::uint8_t motors;
  };
  // Motor n sits at bits 2(n - 1) and 2(n - 1) + 1. From 0001'1011, stopping motor 2 clears bits 2
  // and 3 and gives 0001'0011, or 0x13; motor 4 right puts 10 on top and gives 1001'1011, or 0x9B.
  const Case cases[] = {
      {{0x14, 0xA5}, 0xA5, 0x1B},
      {{0x0A, 0x00}, 0, 0x00},
      {{0x0C, 1}, 0, 0x19},          // motor 1 left: bits 0..1 = 01
      {{0x0D, 1}, 0, 0x1A},          // right: 10
      {{0x0E, 2}, 0, 0x13},          // motor 2 stopped, the others untouched
      {{0x0D, 4}, 0, 0x9B},          // motor 4 at bits 6..7
      {{0x0C, 0}, 0, 0x1B},          // no such motor
      {{0x0E, 5}, 0, 0x1B},
      {{0x02, 0xFF}, 0, 0x00},       // reset switches the outputs off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.request));
    // A fresh copy for each case, so that no command builds on the one before.
    BoxState state = SampleState();
    EXPECT_FALSE(Apply(state, c.request));
    EXPECT_EQ(state.lamps, c.lamps);
    EXPECT_EQ(state.motors, c.motors);
    EXPECT_EQ(state.inputs, SampleState().inputs);
  }
}

TEST(Box, ReportsWholeRequestsAndStrayBytes) {
  Box box(SampleState());
  // Four bytes make three responses: 0xFF belongs to no request, 0x28 takes 0x02 as its parameter,
  // and 0x2D stands alone without a reply.
  const auto responses = Feed(box, {0xFF, 0x28, 0x02, 0x2D});
  ASSERT_EQ(responses.size(), 3u);
  EXPECT_EQ(responses[0].unparsed, Bytes{0xFF});
  EXPECT_TRUE(responses[0].reply.empty());
  EXPECT_EQ(responses[1].request, (Bytes{0x28, 0x02}));
  EXPECT_EQ(responses[1].reply, Bytes{20});
  EXPECT_EQ(responses[2].request, Bytes{0x2D});
  EXPECT_TRUE(responses[2].reply.empty());
}

TEST(Box, SilentKeepsTheStateButNeverReplies) {
  Box box(SampleState());
  box.SetFault(Mode(Fault::kSilent));
  EXPECT_TRUE(ReplyTo(box, {0x5A}).empty());
  EXPECT_TRUE(ReplyTo(box, {0x14, 7}).empty());
  // The lamp command took effect although the box is silent.
  EXPECT_EQ(box.state().lamps, 7);
}

TEST(Box, SilentAfterProbeAnswersTheFirst5AOnly) {
  Box box(SampleState());
  box.SetFault(Mode(Fault::kSilentAfterProbe));
  EXPECT_EQ(ReplyTo(box, {0x28, 1}), Bytes{10});  // before the probe, a box like any other
  EXPECT_EQ(ReplyTo(box, {0x5A}), Bytes{0b1000'0101});
  // The one answer was used up by the 0x5A before; from then on other queries go unanswered too.
  EXPECT_TRUE(ReplyTo(box, {0x5A}).empty());
  EXPECT_TRUE(ReplyTo(box, {0x28, 1}).empty());
  box.SetFault(Mode(Fault::kSilentAfterProbe));  // set again: a new probe is answered
  EXPECT_FALSE(ReplyTo(box, {0x5A}).empty());
}

TEST(Box, LateDelaysEveryReply) {
  Box box(SampleState());
  FaultMode late = Mode(Fault::kLate);
  late.late = milliseconds(50);
  box.SetFault(late);
  const auto responses = Feed(box, {0x5A});
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_EQ(responses[0].reply, Bytes{0b1000'0101});
  // The delay is handed back with the reply as a value, so the test needs no waiting.
  EXPECT_EQ(responses[0].delay, milliseconds(50));
}

TEST(Box, ExtraBytesFollowEveryReplyButMakeNoneOfTheirOwn) {
  Box box(SampleState());
  FaultMode extra = Mode(Fault::kExtra);
  extra.extra = {0xAA, 0xBB};
  box.SetFault(extra);
  EXPECT_EQ(ReplyTo(box, {0x0B}), (Bytes{0x1B, 0xAA, 0xBB}));
  // A command without a reply stays without one: the extra bytes are added to an existing reply,
  // not sent by themselves.
  EXPECT_TRUE(ReplyTo(box, {0x14, 1}).empty());
}

TEST(Box, GarbageRepliesWithAWrongByteAndJunk) {
  // Steps of 15 run from 0 to 255 and include both ends, so a garbage byte fixed at 0x00 or 0xFF
  // would match the true value once and fail.
  for (int value = 0; value < 256; value += 15) {
    SCOPED_TRACE(value);
    BoxState state;
    state.inputs = static_cast<std::uint8_t>(value);
    Box box(state);
    box.SetFault(Mode(Fault::kGarbage));
    const Bytes reply = ReplyTo(box, {0x5A});
    ASSERT_GE(reply.size(), 2u);
    EXPECT_NE(reply[0], value);
  }
}

TEST(Box, HangUpComesWithTheNthRequest) {
  Box box(SampleState());
  FaultMode mode = Mode(Fault::kHangUp);
  mode.hang_up_after = 2;
  box.SetFault(mode);
  EXPECT_FALSE(box.HangUpDue());
  // The count goes by requests, not bytes: 0x5A is the first, and 0x14 with its parameter the
  // second, complete at the third byte.
  auto responses = Feed(box, {0x5A, 0x14, 1});
  ASSERT_EQ(responses.size(), 2u);
  EXPECT_FALSE(responses[0].hang_up);
  EXPECT_EQ(responses[0].reply, Bytes{0b1000'0101});  // answered as usual before the line drops
  EXPECT_TRUE(responses[1].hang_up);
  EXPECT_TRUE(box.HangUpDue());

  // With a count of 0 the hang-up is due at once, before any request arrives.
  mode.hang_up_after = 0;
  box.SetFault(mode);
  EXPECT_TRUE(box.HangUpDue());
}

TEST(Box, ResetRestoresTheStartUpStateAndNormalMode) {
  Box box(SampleState());
  box.SetFault(Mode(Fault::kSilent));
  Feed(box, {0x14, 9, 0x0A});  // the last one half received
  box.Reset();
  // Reset returns to the state given to the constructor, so the lamps value 9 is gone as well as
  // the fault.
  EXPECT_EQ(box.state(), SampleState());
  EXPECT_EQ(box.fault(), FaultMode{});
  EXPECT_EQ(ReplyTo(box, {0x5A}), Bytes{0b1000'0101});  // 0x5A starts afresh, not as 0x0A's parameter
}

using Line = PacedLine<std::uint8_t>;
using std::chrono::nanoseconds;

const Line::Clock::time_point kT0{std::chrono::seconds(1)};

// Takes everything off the line in the order it leaves, with when each
// byte was due, looking at the clock as late as the last one is due.
std::vector<Line::Due> Drain(Line& line) {
  std::vector<Line::Due> taken;
  // Asking TakeDue at the very time NextDue names takes one byte per turn, until the line is
  // empty. The break keeps a refused take from looping for ever.
  while (const auto next = line.NextDue()) {
    auto due = line.TakeDue(*next);
    if (!due) break;
    taken.push_back(*due);
  }
  return taken;
}

Bytes BytesOf(const std::vector<Line::Due>& taken) {
  Bytes bytes;
  for (const auto& due : taken) bytes.push_back(due.item);
  return bytes;
}

TEST(PacedLine, CarriesEachByteInTenBitTimesWithoutRoundingUp) {
  Line line;
  line.SetBaud(9600);
  for (const std::uint8_t byte : Bytes{0x28, 0x01, 0x5A}) line.Put(kT0, byte);
  // Ten bits at 9600 baud last 1,041,666.67 ns, so the first byte is not yet due at 1,041,666.
  EXPECT_FALSE(line.TakeDue(kT0 + nanoseconds(1'041'666)));
  const auto taken = Drain(line);
  ASSERT_EQ(taken.size(), 3u);
  // The due times are rounded from the start of the burst: 20 bits give 2,083,333 and 30 give
  // 3,125,000. Adding a rounded 1,041,667 three times would end at 3,125,001.
  EXPECT_EQ(taken[0].at - kT0, nanoseconds(1'041'667));
  EXPECT_EQ(taken[1].at - kT0, nanoseconds(2'083'333));
  EXPECT_EQ(taken[2].at - kT0, nanoseconds(3'125'000));  // 3 bytes, 30 bits: no drift over the burst

  // After a pause the line starts from idle, not from where it stopped.
  line.Put(kT0 + std::chrono::milliseconds(10), 0x5A);
  // 10 ms of pause plus one byte time of 1,041,667 ns.
  EXPECT_EQ(*line.NextDue() - kT0, nanoseconds(11'041'667));
}

TEST(PacedLine, UnpacedBytesAreDueAtOnce) {
  Line line;
  // No SetBaud came before, so the byte is due at the moment it was put.
  line.Put(kT0, 0x5A);
  const auto due = line.TakeDue(kT0);
  ASSERT_TRUE(due);
  EXPECT_EQ(due->at, kT0);
  EXPECT_FALSE(line.NextDue());
}

// A controller closed at 9600 baud (lamps off, motors off), the rate then
// dropped or raised, and the next controller's probe written at once: the
// probe used to overtake the close bytes still on the line, and the box
// read "14 5a" and a stray "00".
TEST(PacedLine, BytesPutAfterARateChangeQueueBehindThoseStillOnTheLine) {
  // 0 makes the line unpaced and 115200 makes it faster; either would let a new byte be due before
  // the old ones if it were timed from its own Put alone.
  for (const std::uint32_t next_rate : {0u, 115200u}) {
    SCOPED_TRACE(next_rate);
    Line line;
    line.SetBaud(9600);
    for (const std::uint8_t byte : Bytes{0x14, 0x00, 0x0A, 0x00}) line.Put(kT0, byte);
    // At 1.5 ms the byte due at 1.04 ms can be taken, while the next is due at 2.08 ms. Three
    // close bytes are therefore still queued when the rate changes.
    const auto later = kT0 + std::chrono::microseconds(1500);  // the first byte has crossed
    const auto first = line.TakeDue(later);
    ASSERT_TRUE(first);
    line.SetBaud(next_rate);
    line.Put(later, 0x5A);

    // The byte taken before the rate change goes back in front, so that the order is checked over
    // all five.
    std::vector<Line::Due> taken{*first};
    for (const auto& due : Drain(line)) taken.push_back(due);
    EXPECT_EQ(BytesOf(taken), (Bytes{0x14, 0x00, 0x0A, 0x00, 0x5A}));
    // Equal due times pass is_sorted; a byte due earlier than the one before it does not.
    EXPECT_TRUE(std::is_sorted(taken.begin(), taken.end(),
                               [](const Line::Due& a, const Line::Due& b) { return a.at < b.at; }));

    Box box(SampleState());
    std::vector<Bytes> requests;
    // Any response adds an entry, so a stray byte would make the list too long for the comparison
    // below.
    for (const auto& response : Feed(box, BytesOf(taken))) requests.push_back(response.request);
    EXPECT_EQ(requests, (std::vector<Bytes>{{0x14, 0x00}, {0x0A, 0x00}, {0x5A}}));
  }
}

TEST(PacedLine, ClearDropsWhatIsOnTheLine) {
  Line line;
  line.SetBaud(9600);
  line.Put(kT0, 0x14);
  line.Clear();
  EXPECT_FALSE(line.NextDue());
  line.Put(kT0, 0x5A);  // a fresh line starts from idle
  // Had the dropped byte still counted, this one would be due at 2,083,333 ns. The time also shows
  // that Clear keeps the baud rate.
  EXPECT_EQ(*line.NextDue() - kT0, nanoseconds(1'041'667));
}

TEST(Describe, ListsTheStateInDecimal) {
  // 0x1B is 27 and 1000'0101 is 133.
  EXPECT_EQ(Describe(SampleState()), "lamps=0 motors=27 inputs=133 analog=10,20,30,255");
}

TEST(ParseControl, AcceptsEveryCommandOfTheProtocol) {
  struct Case {
    const char* line;
    Verb verb;
  };
  // "mode baud" is spelled like a fault mode but has a verb of its own, and blanks around a
  // command are ignored.
  const Case cases[] = {
      {"set input 3 1", Verb::kSetInput},   {"set inputs 0x85", Verb::kSetInputs},
      {"set analog 4 255", Verb::kSetAnalog}, {"set motors 27", Verb::kSetMotors},
      {"mode normal", Verb::kMode},         {"mode silent", Verb::kMode},
      {"mode silent-after-probe", Verb::kMode}, {"mode late 50", Verb::kMode},
      {"mode extra aa bb", Verb::kMode},    {"mode garbage", Verb::kMode},
      {"mode hangup 0", Verb::kMode},       {"mode baud 9600", Verb::kBaud},
      {"at 300 set input 3 1", Verb::kAt},  {"state", Verb::kState},
      {"wire", Verb::kWire},                {"clear", Verb::kClear},
      {"reset", Verb::kReset},              {"back", Verb::kBack},
      {"  state  ", Verb::kState},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto parsed = ParseControl(c.line);
    ASSERT_TRUE(parsed.command) << parsed.error;
    EXPECT_EQ(parsed.command->verb, c.verb);
  }
}

TEST(ParseControl, CarriesTheArguments) {
  auto parsed = ParseControl("set input 8 1");
  EXPECT_EQ(parsed.command->number, 8);
  EXPECT_EQ(parsed.command->value, 1);

  parsed = ParseControl("mode extra aa,bb 0c");
  // Commas and blanks both separate the extra bytes, which are read as hexadecimal without a
  // prefix: "0c" is 0x0C.
  EXPECT_EQ(parsed.command->mode.fault, Fault::kExtra);
  EXPECT_EQ(parsed.command->mode.extra, (Bytes{0xAA, 0xBB, 0x0C}));

  parsed = ParseControl("mode late 120");
  EXPECT_EQ(parsed.command->mode.late, milliseconds(120));

  parsed = ParseControl("at 250   mode hangup 3");
  EXPECT_EQ(parsed.command->delay, milliseconds(250));
  // The command after the delay is kept as text, without the blanks in front of it.
  EXPECT_EQ(parsed.command->then, "mode hangup 3");
}

TEST(ParseControl, RefusesWhatItCannotCarryOut) {
  // Many of these lie one step outside a range: inputs run from 1 to 8 with values 0 or 1, analog
  // channels from 1 to 4, and a byte ends at 255. "at 10 nonsense" shows that the delayed command
  // is checked when the line is parsed, not when it falls due.
  for (const char* line : {"", "sett input 1 1", "set input 0 1", "set input 9 1", "set input 1 2",
                           "set inputs 256", "set analog 5 1", "set analog 1 -1", "set motors x",
                           "mode", "mode loud", "mode late", "mode late -5", "mode extra",
                           "mode extra a", "mode extra zz", "mode silent 3", "at 10", "at x state",
                           "at 10 nonsense", "state now", "set input 1"}) {
    SCOPED_TRACE(line);
    const auto parsed = ParseControl(line);
    EXPECT_FALSE(parsed.command);
    EXPECT_FALSE(parsed.error.empty());
  }
}

TEST(ParseOptions, SpellsStartUpStateFaultsAndTimeline) {
  const auto parsed = ParseOptions({"--inputs", "0x80", "--input", "3=1", "--analog", "2=128", "--motors", "5",
                                    "--late", "40", "--baud", "9600", "--link", "/tmp/ravix", "--log", "w.log",
                                    "--at", "300:set input 3 0", "--at", "500:mode silent"});
  ASSERT_EQ(parsed.error, "");
  const Options& options = parsed.options;
  // --inputs sets the whole byte to 0x80, and --input 3=1 then adds bit 2, 0x04, to it.
  EXPECT_EQ(options.start.inputs, 0x84);
  // Channels count from 1 and the array from 0, so channel 2 is at index 1.
  EXPECT_EQ(options.start.analog[1], 128);
  EXPECT_EQ(options.start.motors, 5);
  EXPECT_EQ(options.fault.fault, Fault::kLate);
  EXPECT_EQ(options.fault.late, milliseconds(40));
  EXPECT_EQ(options.baud, 9600u);
  EXPECT_EQ(options.link, "/tmp/ravix");
  EXPECT_EQ(options.log, "w.log");
  // The entries are read by index below, so a wrong count has to end the test here.
  ASSERT_EQ(options.timeline.size(), 2u);
  // The text before the colon is the time in milliseconds, and the rest is kept as the command.
  EXPECT_EQ(options.timeline[0].at, milliseconds(300));
  EXPECT_EQ(options.timeline[0].command, "set input 3 0");
}

TEST(ParseOptions, RefusesBadOptionsWithAReason) {
  // Besides unknown names and bad values, the list has an option whose value is missing, and an
  // --at with a valid time but an unknown command.
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"}, {"--inputs"}, {"--input", "9=1"}, {"--analog", "2"}, {"--late", "soon"},
      {"--extra", "xyz"}, {"--at", "300"}, {"--at", "300:fly"}, {"--at", "x:state"},
  };
  for (const auto& arguments : bad) {
    SCOPED_TRACE(arguments[0]);
    EXPECT_NE(ParseOptions(arguments).error, "");
  }
  EXPECT_TRUE(ParseOptions({"--help"}).options.help);
}

}  // namespace
}  // namespace tolvek::simbox
