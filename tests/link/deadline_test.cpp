// The read and write time-out rules, on made-up times.
#include "link/deadline.h"

#include <gtest/gtest.h>

#include <climits>

namespace tolvek::link {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Checks the deadline arithmetic without sleeping: a deadline is built at kStart, and later
// moments are handed to it through At, so the load of the machine cannot change a result. For
// reads, BytesArrived moves the point at which Expired turns true and Remaining reaches zero. The
// last test covers turning a remaining time into whole milliseconds.
const Clock::time_point kStart{std::chrono::seconds(1000)};

Clock::time_point At(Clock::duration since_start) { return kStart + since_start; }

TEST(ReadDeadline, WithoutBytesOnlyTheTotalEndsTheRead) {
  struct Case {
    std::size_t bytes;
    milliseconds total;
  };
  // The totals follow 4 ms per byte plus 30: 4 + 30 = 34, 8 + 30 = 38 and 48 + 30 = 78.
  for (const Case c : {Case{1, milliseconds(34)}, Case{2, milliseconds(38)}, Case{12, milliseconds(78)}}) {
    SCOPED_TRACE(c.bytes);
    const ReadDeadline deadline(kStart, c.bytes);
    EXPECT_EQ(deadline.Remaining(kStart), c.total);
    // Far past the 16 ms interval: it does not count before the first byte.
    EXPECT_FALSE(deadline.Expired(At(c.total - microseconds(1))));
    EXPECT_TRUE(deadline.Expired(At(c.total)));
    // Past the end, Remaining stays at zero instead of going negative.
    EXPECT_EQ(deadline.Remaining(At(c.total + milliseconds(5))), Clock::duration::zero());
  }
}

TEST(ReadDeadline, AGapOfMoreThanTheIntervalEndsTheRead) {
  ReadDeadline deadline(kStart, 12);
  deadline.BytesArrived(At(milliseconds(5)));
  EXPECT_EQ(deadline.Remaining(At(milliseconds(5))), milliseconds(16));
  // Exactly 16 ms is not "more than 16 ms": the read goes on, briefly.
  EXPECT_FALSE(deadline.Expired(At(milliseconds(21))));
  // Remaining has to agree with Expired here: zero left on a read that has not expired would
  // contradict it.
  EXPECT_GT(deadline.Remaining(At(milliseconds(21))), Clock::duration::zero());
  EXPECT_TRUE(deadline.Expired(At(milliseconds(21) + nanoseconds(1))));
}

TEST(ReadDeadline, EachArrivalRestartsTheInterval) {
  ReadDeadline deadline(kStart, 12);
  // The arrivals lie 15 ms apart, inside the interval. The last, at 50 ms, allows the read to run
  // through 66, still short of the 78 ms total.
  for (const int ms : {5, 20, 35, 50}) {
    EXPECT_FALSE(deadline.Expired(At(milliseconds(ms))));
    deadline.BytesArrived(At(milliseconds(ms)));
  }
  EXPECT_FALSE(deadline.Expired(At(milliseconds(66))));
  EXPECT_TRUE(deadline.Expired(At(milliseconds(67))));
}

TEST(ReadDeadline, TheTotalHoldsWhileBytesKeepComing) {
  ReadDeadline deadline(kStart, 12);
  for (int ms = 0; ms < 78; ms += 10) deadline.BytesArrived(At(milliseconds(ms)));
  // Last byte at 70 ms: the interval would allow until 86, the total not.
  EXPECT_EQ(deadline.Remaining(At(milliseconds(70))), milliseconds(8));
  EXPECT_TRUE(deadline.Expired(At(milliseconds(78))));
}

TEST(WriteDeadline, AllowsOneMillisecondPerBytePlusTen) {
  for (const std::size_t bytes : {std::size_t{1}, std::size_t{2}}) {
    SCOPED_TRACE(bytes);
    const WriteDeadline deadline(kStart, bytes);
    // One byte gives 11 ms, two give 12. Unlike the gap between read bytes, reaching this limit
    // exactly already counts as expired.
    const auto limit = milliseconds(10 + static_cast<int>(bytes));
    EXPECT_EQ(deadline.Remaining(kStart), limit);
    EXPECT_FALSE(deadline.Expired(At(limit - microseconds(1))));
    EXPECT_TRUE(deadline.Expired(At(limit)));
    EXPECT_EQ(deadline.Remaining(At(limit + milliseconds(1))), Clock::duration::zero());
  }
}

TEST(PollMilliseconds, RoundsUpSoAWaitNeverEndsBeforeItsDeadline) {
  struct Case {
    Clock::duration remaining;
    int expected;
  };
  // A started millisecond counts as a whole one, so 1.5 ms becomes 2. A hundred years is about
  // 3.15e12 ms, more than an int holds, and is capped at INT_MAX.
  const Case cases[] = {
      {Clock::duration::zero(), 0},
      {nanoseconds(1), 1},
      {milliseconds(1), 1},
      {microseconds(1500), 2},
      {milliseconds(34), 34},
      {std::chrono::hours(24 * 365 * 100), INT_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PollMilliseconds(c.remaining), c.expected) << c.remaining.count();
  }
}

}  // namespace
}  // namespace tolvek::link
