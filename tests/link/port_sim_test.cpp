// The serial port against the simulated box, through nothing but the Port
// interface: the same test runs natively and as a Windows program under Wine.
#include <chrono>
#include <thread>

#include "tests/link/port_fixture.h"

namespace tolvek::link {
namespace {

using PortTest = PortOnSimBox;

TEST_F(PortTest, TheProbeAndEveryQueryGetTheirOneByteReply) {
  box_.Command("set inputs 165");
  box_.Command("set analog 2 77");
  box_.Command("set motors 6");
  struct Case {
    std::vector<std::uint8_t> request;
    std::size_t length;  // as the controller reads: 12 for the probe, else 1
    std::uint8_t reply;
  };
  const Case cases[] = {
      {{0x5A}, kProbeReplyLength, 165}, {{0x5A}, kReplyLength, 165}, {{0x5B, 1}, kReplyLength, 1},
      {{0x5B, 2}, kReplyLength, 0},     {{0x28, 2}, kReplyLength, 77}, {{0x0B}, kReplyLength, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.request));
    ASSERT_TRUE(Send(c.request));
    const Timed timed = ReceiveTimed(c.length);
    EXPECT_TRUE(timed.received.ok);
    ASSERT_EQ(timed.received.count, 1u);
    EXPECT_EQ(timed.buffer[0], c.reply);
  }
}

TEST_F(PortTest, ASilentBoxEndsAOneByteReadEmptyAfterThe34msTotal) {
  box_.Command("mode silent");
  ASSERT_TRUE(Send({0x5A}));
  const Timed timed = ReceiveTimed(kReplyLength);
  EXPECT_TRUE(timed.received.ok);
  EXPECT_EQ(timed.received.count, 0u);
  EXPECT_EQ(timed.buffer[0], 0);
  // Not a hundred-millisecond tty time-out, and not a short cut either.
  EXPECT_GE(timed.ms, 30.0);
  EXPECT_LT(timed.ms, 60.0);
}

TEST_F(PortTest, TheProbeReadEndsBy78ms) {
  // A box that answers: one byte, then the 16 ms interval ends the read.
  ASSERT_TRUE(Send({0x5A}));
  const Timed answered = ReceiveTimed(kProbeReplyLength);
  EXPECT_TRUE(answered.received.ok);
  EXPECT_EQ(answered.received.count, 1u);
  EXPECT_GE(answered.ms, 16.0);
  EXPECT_LT(answered.ms, 60.0);

  // A box that does not: the 4 x 12 + 30 ms total.
  box_.Command("mode silent");
  ASSERT_TRUE(Send({0x5A}));
  const Timed silent = ReceiveTimed(kProbeReplyLength);
  EXPECT_TRUE(silent.received.ok);
  EXPECT_EQ(silent.received.count, 0u);
  EXPECT_GE(silent.ms, 77.0);
  EXPECT_LT(silent.ms, 110.0);
}

TEST_F(PortTest, BytesCloserThanTheIntervalStayInOneRead) {
  box_.Command("set inputs 1");
  box_.Command("mode extra aa bb");
  ASSERT_TRUE(Send({0x5A}));
  const Timed timed = ReceiveTimed(kProbeReplyLength);
  ASSERT_EQ(timed.received.count, 3u);
  EXPECT_EQ(timed.buffer[0], 0x01);
  EXPECT_EQ(timed.buffer[1], 0xAA);
  EXPECT_EQ(timed.buffer[2], 0xBB);
  EXPECT_LT(timed.ms, 60.0);  // ended by the interval after the last byte, not the total
}

TEST_F(PortTest, AGapOfMoreThan16msEndsTheReadEarly) {
  // The first query's reply comes 60 ms late, the second's at once: the read
  // gets the prompt byte, then a gap far beyond 16 ms.
  box_.Command("set inputs 17");
  box_.Command("set analog 1 34");
  box_.Command("mode late 60");
  ASSERT_TRUE(Send({0x5A}));
  box_.Command("mode normal");
  ASSERT_TRUE(Send({0x28, 1}));
  const Timed first = ReceiveTimed(kProbeReplyLength);
  EXPECT_TRUE(first.received.ok);
  ASSERT_EQ(first.received.count, 1u);
  EXPECT_EQ(first.buffer[0], 34);
  EXPECT_LT(first.ms, 50.0);  // well before the late byte and the 78 ms total

  // The late byte was on its way all along; no request in between to purge it.
  const Timed late = ReceiveTimed(kProbeReplyLength);
  ASSERT_EQ(late.received.count, 1u);
  EXPECT_EQ(late.buffer[0], 17);
}

TEST_F(PortTest, ATwoByteRequestLeavesWholeInOneWrite) {
  const std::vector<std::vector<std::uint8_t>> requests = {{0x14, 0x04}, {0x0A, 0x0D}, {0x0C, 0x02}, {0x02, 0xFF}};
  for (const auto& request : requests) {
    SCOPED_TRACE(::testing::PrintToString(request));
    box_.ClearWire();
    ASSERT_TRUE(Send(request));
    char event[16];
    std::snprintf(event, sizeof event, "> %02x %02x", request[0], request[1]);
    ASSERT_TRUE(WaitForWire(event));
    EXPECT_EQ(box_.Wire(), std::vector<std::string>{event});
  }
}

TEST_F(PortTest, AStaleLateReplyIsNotTakenForTheNextAnswer) {
  box_.Command("set inputs 17");
  box_.Command("set analog 1 51");
  box_.Command("mode late 50");
  ASSERT_TRUE(Send({0x5A}));
  const Timed missed = ReceiveTimed(kReplyLength);
  EXPECT_TRUE(missed.received.ok);
  EXPECT_EQ(missed.received.count, 0u);
  box_.Command("mode normal");
  ASSERT_TRUE(WaitForWire("< 11"));  // the late reply is out, waiting in the port
  std::this_thread::sleep_for(std::chrono::milliseconds(5));

  ASSERT_TRUE(Send({0x28, 1}));
  const Timed answer = ReceiveTimed(kReplyLength);
  ASSERT_EQ(answer.received.count, 1u);
  EXPECT_EQ(answer.buffer[0], 51);
}

TEST_F(PortTest, ABoxThatHangsUpFailsTheNextTransfers) {
  box_.Command("mode hangup 1");
  ASSERT_TRUE(Send({0x5A}));
  ASSERT_TRUE(WaitForWire("> 5a"));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));

  const Timed after = ReceiveTimed(kReplyLength);
#ifdef _WIN32
  // Wine's serial layer reads a hung-up pty as a quiet line.
  EXPECT_EQ(after.received.count, 0u);
#else
  EXPECT_FALSE(after.received.ok);
#endif
  EXPECT_FALSE(Send({0x5A}));
  EXPECT_FALSE(Send({0x14, 0x01}));
}

TEST_F(PortTest, AClosedPortFailsEveryTransfer) {
  port_->Close();
  EXPECT_FALSE(Send({0x5A}));
  EXPECT_FALSE(ReceiveTimed(kReplyLength).received.ok);
  port_->Close();  // twice is harmless
  EXPECT_FALSE(Send({0x5A}));

  // And the box saw nothing of it.
  EXPECT_TRUE(box_.Wire().empty());
}

TEST_F(PortTest, ClosingReleasesThePortForTheNextOpen) {
  port_->Close();
  const auto again = MakeSerialPort();
  ASSERT_TRUE(again->Open(box_.Device()));
  again->SetUp();
  const std::uint8_t probe = 0x5A;
  ASSERT_TRUE(again->Send(std::span(&probe, 1)));
  std::array<std::uint8_t, kReplyBufferSize> buffer{};
  EXPECT_EQ(again->Receive(std::span(buffer).first(kReplyLength)).count, 1u);
  again->Close();
}

}  // namespace
}  // namespace tolvek::link
