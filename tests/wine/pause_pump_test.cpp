// The Win32 pump inside Pause, against the simulated box: a message posted
// to the client's window is dispatched while Pause waits, and a timer
// handler that sets NotHalt ends the pause at its next stop check.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controller/controller.h"
#include "tests/support/sim_box.h"
#include "tests/wine/message_window.h"

namespace tolvek {
namespace {

using testing::MessageWindow;
using testing::SimBox;

class Win32Pump : public ::testing::Test {
 protected:
  void SetUp() override {
    box.Reset();
    ravix.OpenInterface(box.ComNumber());
    box.ClearWire();
  }

  SimBox box;
  TolvekRavix ravix;
};

TEST_F(Win32Pump, PostedMessageIsDispatchedWhilePauseWaits) {
  int dispatched = 0;
  MessageWindow window([&](UINT message) { dispatched += message == WM_APP; });
  PostMessageA(window.handle(), WM_APP, 0, 0);

  ravix.Pause(50);

  // Nothing else pumps this thread: only Pause can have dispatched it.
  EXPECT_EQ(dispatched, 1);
}

TEST_F(Win32Pump, TimerHandlerSettingNotHaltEndsPause) {
  MessageWindow window([&](UINT message) {
    if (message != WM_TIMER) return;
    ravix.NotHalt(kTrue);
  });
  SetTimer(window.handle(), 1, 50, nullptr);

  const DWORD start = GetTickCount();
  ravix.Pause(5000);
  const DWORD elapsed = GetTickCount() - start;
  KillTimer(window.handle(), 1);

  EXPECT_LT(elapsed, 2500u) << "the pause ran on past the stop";
  EXPECT_EQ(ravix.NotHalt(), kTrue);
  const std::vector<std::string> wire = box.Wire();
  const std::vector<std::string> outputs_off{"> 14 00", "> 0a 00"};
  EXPECT_NE(std::search(wire.begin(), wire.end(), outputs_off.begin(), outputs_off.end()),
            wire.end());
}

}  // namespace
}  // namespace tolvek
