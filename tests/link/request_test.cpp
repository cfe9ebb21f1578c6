// Building requests: the byte check on parameters.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "link/box_link.h"
#include "link/error.h"

namespace tolvek::link {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks that a Request holds the command byte and, if given, one parameter byte, and that its
// constructor throws for a parameter outside 0 to 255. BytesOf copies the bytes into a vector that
// EXPECT_EQ can compare and print.
Bytes BytesOf(const Request& request) { return {request.bytes().begin(), request.bytes().end()}; }

TEST(Request, CommandByteComesFirstThenTheParameter) {
  EXPECT_EQ(BytesOf(Request(Command::ReportInputs)), (Bytes{0x5A}));
  EXPECT_EQ(BytesOf(Request(Command::StartUp)), (Bytes{0x2D}));
  // A parameter of 0 is still sent as a second byte, unlike a missing one.
  EXPECT_EQ(BytesOf(Request(Command::SetLamps, 0)), (Bytes{0x14, 0x00}));
  EXPECT_EQ(BytesOf(Request(Command::ReportAnalog, 3)), (Bytes{0x28, 0x03}));
  EXPECT_EQ(BytesOf(Request(Command::SetMotors, 255)), (Bytes{0x0A, 0xFF}));
}

TEST(Request, AParameterThatIsNoByteBuildsNoRequestAndRaisesError5) {
  // -1 and 256 lie just outside the range; cut to a byte, 300 would pass as 44.
  for (const std::int32_t parameter : {-1, 256, 300, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(parameter);
    try {
      const Request request(Command::SetLamps, parameter);
      ADD_FAILURE() << "built " << request.bytes().size() << " bytes";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), 5);
      EXPECT_EQ(error.source(), "Tolvek.TolvekRavix");
      EXPECT_EQ(error.description(), "Invalid procedure call or argument");
    }
  }
}

}  // namespace
}  // namespace tolvek::link
