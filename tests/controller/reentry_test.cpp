// An event handler running inside a pump step calls back into the same
// controller; the operation that pumped carries on from the fields as the
// handler left them.
#include "tests/controller/controller_fixture.h"

namespace tolvek::testing {
namespace {

const Bytes kInput3{0x5B, 0x03};

class ReentryTest : public ControllerTest {
 protected:
  ReentryTest() { OpenBox(); }

  /// Runs `handler` in the first pump step only, as a client's one click.
  void OnFirstPump(std::function<void()> handler) {
    // The flag lives outside the function object, which the pump copies.
    auto done = std::make_shared<bool>(false);
    desk->on_pump = [handler = std::move(handler), done](int) {
      if (*done) return;
      *done = true;
      handler();
    };
  }
};

TEST_F(ReentryTest, AHandlerSettingNotHaltEndsARunningPauseAtTheNextCheck) {
  OnFirstPump([&] { box().NotHalt(kTrue); });
  box().Pause(1000);
  EXPECT_TRUE(desk->sleeps.empty());
  EXPECT_EQ(line->writes, (Writes{kLampsOff, kMotorsOff}));
}

TEST_F(ReentryTest, AHandlerSettingNotHaltEndsARunningWaitAtTheNextCheck) {
  line->Answer(kInput3, {0x00});
  desk->on_pump = [&](int pump) {
    if (pump == 5) box().NotHalt(kTrue);  // the loop's pump in pass 3
  };
  box().WaitForInput(rvxS2);
  EXPECT_EQ(desk->sleeps.size(), 3u);
  EXPECT_EQ(line->writes, (Writes{kInput3, kInput3, kLampsOff, kMotorsOff, kLampsOff, kMotorsOff}));
}

// The pause checked the guard once, before its loop; closed under it, it
// runs out its time without touching the box.
TEST_F(ReentryTest, APauseWhoseControllerIsClosedUnderItRunsOutItsTime) {
  OnFirstPump([&] { box().CloseInterface(); });
  EXPECT_NO_THROW(box().Pause(50));
  EXPECT_EQ(desk->sleeps.size(), 5u);
  EXPECT_EQ(line->writes, (Writes{kLampsOff, kMotorsOff}));
  EXPECT_FALSE(line->open);
}

// Closed and stopped under it, the pause's stop check switches off through
// ClearLamps, whose guard now fails: that error passes out unchanged.
TEST_F(ReentryTest, APauseClosedAndStoppedUnderItFailsInTheStopCheck) {
  OnFirstPump([&] {
    box().CloseInterface();
    box().NotHalt(kTrue);
  });
  EXPECT_TRUE(RaisesNotOpen([&] { box().Pause(50); }, "Tolvek.ClearLamps"));
  EXPECT_TRUE(desk->sleeps.empty());
}

TEST_F(ReentryTest, AWaitWhoseControllerIsClosedUnderItFailsInItsGetInput) {
  OnFirstPump([&] { box().CloseInterface(); });
  EXPECT_TRUE(RaisesNotOpen([&] { box().WaitForInput(rvxS2); }, "Tolvek.GetInput"));
  EXPECT_EQ(line->writes, (Writes{kLampsOff, kMotorsOff}));
}

TEST_F(ReentryTest, AHandlerThatReopensLetsTheWaitGoOnOnTheNewPort) {
  line->Answer(kInput3, {0x01});
  line->Answer(kProbe, {0x00});
  OnFirstPump([&] {
    box().CloseInterface();
    box().OpenInterface(COM2);
  });
  box().WaitForInput(rvxS2);
  EXPECT_EQ(line->writes,
            (Writes{kLampsOff, kMotorsOff, kProbe, kStartUp, kLampsOff, kMotorsOff, kInput3}));
  EXPECT_EQ(line->opened.back(), link::DeviceForPort(2));
  EXPECT_EQ(line->lost_handles, 0);
}

// The handler's own pause sleeps on the same clock, so the outer pause
// counts that time as elapsed: 24 ms inside, then 36, 48, 60 outside.
TEST_F(ReentryTest, ANestedPauseRunsInsideThePumpAndCountsTowardsTheOuterOne) {
  OnFirstPump([&] { box().Pause(24); });
  box().Pause(50);
  EXPECT_EQ(desk->sleeps.size(), 2u + 3u);
  EXPECT_EQ(desk->now, 60u);
}

// The lamp record is read after the pump, so a handler's change is kept.
TEST_F(ReentryTest, SetLampBuildsOnTheMaskAHandlerSetDuringItsPump) {
  OnFirstPump([&] { box().SetLamps(0x10); });
  box().SetLamp(rvxL2, rvxOn);
  EXPECT_EQ(line->writes, (Writes{{0x14, 0x10}, {0x14, 0x14}}));
  EXPECT_EQ(box().LampOuts(), 0x14);
}

// No pump falls between a query's write and its read, so a handler's own
// exchange cannot take the outer query's reply.
TEST_F(ReentryTest, AHandlersQueryDoesNotInterleaveWithTheOuterOne) {
  line->Answer({0x28, 0x01}, {0x77});
  line->Answer(kInput3, {0x01});
  std::int32_t analog = 0;
  OnFirstPump([&] { analog = box().GetAnalog(rvxAA); });
  EXPECT_EQ(box().GetInput(rvxS2), kTrue);
  EXPECT_EQ(analog, 0x77);
  EXPECT_EQ(line->writes, (Writes{{0x28, 0x01}, kInput3}));
}

}  // namespace
}  // namespace tolvek::testing
