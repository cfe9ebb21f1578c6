// Re-entry beyond the single handler calls of the controller's own tests: a
// handler whose exception leaves through the pump, one that reopens an open
// controller, one that closes it under Finish's inner GetInput, and waits
// nested in waits that one stop ends at every level.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/controller/controller_fixture.h"

namespace tolvek::testing {
namespace {

const Bytes kInput3{0x5B, 0x03};

/// A client's own exception, thrown by its event handler.
struct ClientError {};

class ReentryEdgesTest : public ControllerTest {
 protected:
  ReentryEdgesTest() {
    line->Answer(kProbe, {0x00});
    OpenBox();
  }

  /// Runs `handler` at pump step `step` only (1 for the first).
  void AtPump(int step, std::function<void()> handler) {
    desk->on_pump = [step, handler = std::move(handler)](int pump) {
      if (pump == step) handler();
    };
  }
};

// The exception passes out of every operation that pumps, before that
// operation has changed anything; the controller goes on as before.
TEST_F(ReentryEdgesTest, AHandlersExceptionEndsTheOperationBeforeItChangesAnything) {
  box().SetLamps(0x05);
  line->ClearWrites();
  const std::vector<std::function<void()>> operations = {
      [&] { box().SetLamp(rvxL7, rvxOn); }, [&] { box().SetLamps(0xFF); },
      [&] { box().SetMotor(rvxMA, rvxLeft); }, [&] { box().GetInput(rvxS2); },
      [&] { box().GetInputs(); }, [&] { box().GetAnalog(rvxAA); },
      [&] { box().Pause(1000); }, [&] { box().WaitForInput(rvxS2); },
      [&] { box().Finish(rvxS2); },
  };
  for (std::size_t i = 0; i < operations.size(); ++i) {
    SCOPED_TRACE("operation " + std::to_string(i));
    desk->pumps = 0;
    AtPump(1, [] { throw ClientError{}; });
    EXPECT_THROW(operations[i](), ClientError);
    EXPECT_TRUE(line->writes.empty());
    EXPECT_EQ(box().LampOuts(), 0x05);
  }
  desk->on_pump = nullptr;
  box().SetLamp(rvxL7, rvxOn);
  EXPECT_EQ(line->writes, (Writes{{0x14, 0x85}}));
  ravix.reset();
  EXPECT_FALSE(line->open);
}

// The handler's open closes the first port before it opens again, so no
// handle is lost; the outer SetLamp then builds on the fresh, empty record.
TEST_F(ReentryEdgesTest, AHandlerReopeningAnOpenControllerLosesNoPort) {
  box().SetLamps(0x05);
  line->ClearWrites();
  desk->pumps = 0;
  AtPump(1, [&] { box().OpenInterface(COM2); });
  box().SetLamp(rvxL2, rvxOn);
  EXPECT_EQ(line->writes, (Writes{kLampsOff, kMotorsOff, kProbe, kStartUp, kLampsOff, kMotorsOff,
                                  {0x14, 0x04}}));
  EXPECT_EQ(line->lost_handles, 0);
  EXPECT_EQ(line->closes, 1);
  EXPECT_EQ(box().LampOuts(), 0x04);
}

// Finish pumps twice: its own step (1), then its inner GetInput's (2). A
// close in the second gives GetInput's "Kein Open", unchanged.
TEST_F(ReentryEdgesTest, AHandlerClosingUnderFinishsInnerGetInputFailsWithItsSource) {
  AtPump(2, [&] { box().CloseInterface(); });
  EXPECT_TRUE(RaisesNotOpen([&] { box().Finish(rvxS2); }, "Tolvek.GetInput"));
  EXPECT_EQ(line->writes, (Writes{kLampsOff, kMotorsOff}));
}

// A wait inside a pause inside a wait: one NotHalt from the innermost
// handler ends all three, each at its own next stop check, and each check
// switches off again.
TEST_F(ReentryEdgesTest, OneStopEndsNestedWaitsAtEveryLevel) {
  line->Answer(kInput3, {0x00});
  int depth = 0;
  desk->on_pump = [&](int) {
    if (depth == 0) {
      ++depth;
      box().Pause(1000);
    } else if (depth == 1) {
      ++depth;
      box().WaitForInput(rvxS2);
    } else if (depth == 2) {
      ++depth;
      box().NotHalt(kTrue);
    }
  };
  box().WaitForInput(rvxS2);
  // Outer wait: check, pump (-> pause: pump (-> inner wait: check, pump
  // (-> NotHalt), sleep, GetInput stopped, next check stopped), check
  // stopped), sleep, GetInput stopped, next check stopped.
  EXPECT_EQ(depth, 3);
  Writes five_stops;
  for (int stop = 0; stop < 5; ++stop) {
    five_stops.push_back(kLampsOff);
    five_stops.push_back(kMotorsOff);
  }
  EXPECT_EQ(line->writes, five_stops);
  EXPECT_EQ(desk->sleeps.size(), 2u);
  EXPECT_EQ(box().LampOuts(), 0);
}

}  // namespace
}  // namespace tolvek::testing
