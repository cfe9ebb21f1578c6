// Input queries: how each reads the box's one-byte reply, a silent box, and
// the transfer errors.
#include "tests/controller/controller_fixture.h"

namespace tolvek::testing {
namespace {

// Compares what each query returns with a scripted reply, along with the request bytes and the
// size of the read. The constructor opens the box once the base has built the controller, so the
// write record starts empty and holds only a test's own traffic.
class InputsTest : public ControllerTest {
 protected:
  InputsTest() { OpenBox(); }
};

struct ReplyCase {
  Bytes reply;  // empty: the box stays silent
  std::int32_t result;
};

TEST_F(InputsTest, GetInputIsTrueOnlyForAReplyOfOne) {
  // The reply is compared with exactly 1, so 0xFF and 0x02 count as false. Silence gives kFalse as
  // well, which a caller cannot tell from a reply of 0x00.
  for (const ReplyCase& c : {ReplyCase{{0x01}, kTrue}, ReplyCase{{0x00}, kFalse},
                             ReplyCase{{0xFF}, kFalse}, ReplyCase{{0x02}, kFalse},
                             ReplyCase{{}, kFalse}}) {
    // An empty reply has no element 0 to index, so -1 labels the silent row.
    SCOPED_TRACE(c.reply.empty() ? -1 : c.reply[0]);
    line->Answer({0x5B, 0x03}, c.reply);
    line->ClearWrites();
    EXPECT_EQ(box().GetInput(rvxS2), c.result);
    EXPECT_EQ(line->writes, (Writes{{0x5B, 0x03}}));
    EXPECT_EQ(line->receive_sizes, (std::vector<std::size_t>{1}));
  }
}

TEST_F(InputsTest, GetInputsAndGetAnalogGiveTheByteOrNoReply) {
  for (const ReplyCase& c : {ReplyCase{{0x00}, 0}, ReplyCase{{0xA5}, 165}, ReplyCase{{0xFF}, 255},
                             ReplyCase{{}, NoReply}}) {
    SCOPED_TRACE(c.result);
    line->Answer({0x5A}, c.reply);
    line->Answer({0x28, 0x02}, c.reply);
    line->ClearWrites();
    EXPECT_EQ(box().GetInputs(), c.result);
    EXPECT_EQ(box().GetAnalog(rvxAB), c.result);
    EXPECT_EQ(line->writes, (Writes{{0x5A}, {0x28, 0x02}}));
    EXPECT_EQ(line->receive_sizes, (std::vector<std::size_t>{1, 1}));
  }
  // 131071 is 0x1FFFF, above the 255 a byte can reach, so silence is never mistaken for a reading.
  EXPECT_EQ(NoReply, 131071);
}

TEST_F(InputsTest, MotorOutsGivesTheByteAndZeroForASilentBox) {
  // Unlike GetInputs, silence here gives 0, the same as a reply of 0x00 would.
  for (const ReplyCase& c : {ReplyCase{{0x24}, 0x24}, ReplyCase{{0xFF}, 255}, ReplyCase{{}, 0}}) {
    SCOPED_TRACE(c.result);
    line->Answer({0x0B}, c.reply);
    EXPECT_EQ(box().MotorOuts(), c.result);
  }
}

// Only the first byte of a longer answer is read; what is left is discarded
// by the next write.
TEST_F(InputsTest, AQueryReadsOneByteOfALongerAnswer) {
  line->Answer({0x28, 0x01}, {0x10, 0x20, 0x30});
  EXPECT_EQ(box().GetAnalog(rvxAA), 0x10);
  // The repeated request gets a fresh answer; had the leftover 0x20 survived, this call would
  // return it.
  EXPECT_EQ(box().GetAnalog(rvxAA), 0x10);
}

TEST_F(InputsTest, AFailedTransferRaisesRavixProblemWithTheQuerysSource) {
  const std::vector<std::pair<std::string, std::function<void()>>> queries = {
      {"Tolvek.GetInput", [&] { box().GetInput(rvxS0); }},
      {"Tolvek.GetInputs", [&] { box().GetInputs(); }},
      {"Tolvek.GetAnalog", [&] { box().GetAnalog(rvxAD); }},
      {"Tolvek.MotorOuts", [&] { box().MotorOuts(); }},
  };
  for (const bool fail_write : {true, false}) {
    // One side fails per pass: first the request itself, then the read after a request that went
    // out.
    line->fail_every_send = fail_write;
    line->fail_receive = !fail_write;
    for (const auto& [source, query] : queries) {
      SCOPED_TRACE(source + (fail_write ? " write" : " read"));
      EXPECT_TRUE(RaisesRavixProblem(query, source));
    }
  }
}

TEST_F(InputsTest, ANumberThatIsNoByteIsAnInvalidArgumentAndSendsNothing) {
  // These are the nearest values outside 0 to 255. The error's source is the class, not the query.
  for (const std::int32_t nr : {256, -1}) {
    SCOPED_TRACE(nr);
    EXPECT_TRUE(Raises([&] { box().GetInput(nr); }, 5, "Tolvek.TolvekRavix",
                       "Invalid procedure call or argument"));
    EXPECT_TRUE(Raises([&] { box().GetAnalog(nr); }, 5, "Tolvek.TolvekRavix",
                       "Invalid procedure call or argument"));
  }
  EXPECT_TRUE(line->writes.empty());
}

TEST_F(InputsTest, NumbersOutsideTheEnumerationsAreSentUnchanged) {
  box().GetInput(0);
  box().GetInput(255);
  box().GetAnalog(9);
  EXPECT_EQ(line->writes, (Writes{{0x5B, 0x00}, {0x5B, 0xFF}, {0x28, 0x09}}));
}

}  // namespace
}  // namespace tolvek::testing
