// The Win32 host services on their own: the pump empties the thread's queue
// through the window procedures and returns; the tick counter follows Sleep.
#include <gtest/gtest.h>

#include <vector>

#include "controller/host.h"
#include "tests/wine/message_window.h"

namespace tolvek {
namespace {

using testing::MessageWindow;

TEST(Win32Host, PumpDispatchesEveryPendingMessageInOrderAndReturns) {
  std::vector<UINT> seen;
  MessageWindow window([&](UINT message) { seen.push_back(message); });
  ASSERT_NE(window.handle(), nullptr);
  HostHooks hooks;
  auto host = MakePlatformHost(hooks);

  for (UINT offset = 0; offset < 3; ++offset) PostMessageA(window.handle(), WM_APP + offset, 0, 0);
  host->PumpMessages();
  EXPECT_EQ(seen, (std::vector<UINT>{WM_APP, WM_APP + 1, WM_APP + 2}));

  // An empty queue: the pump must come back rather than wait for a message.
  host->PumpMessages();
  EXPECT_EQ(seen.size(), 3u);
}

// A quit posted by a handler (or before the pump) belongs to the client's
// own message loop: the pump leaves it there.
TEST(Win32Host, PumpLeavesAQuitForTheClientsLoop) {
  HostHooks hooks;
  auto host = MakePlatformHost(hooks);
  PostQuitMessage(7);
  host->PumpMessages();

  MSG message;
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(message.wParam, 7u);
}

TEST(Win32Host, TickCountAdvancesAcrossSleep) {
  HostHooks hooks;
  auto host = MakePlatformHost(hooks);
  const std::uint32_t start = host->TickCount();
  host->Sleep(50);
  const std::uint32_t elapsed = host->TickCount() - start;
  // Windows counts ticks in steps of up to 16 ms; a loaded machine may
  // oversleep by far more.
  EXPECT_GE(elapsed, 50u - 16u);
  EXPECT_LT(elapsed, 2000u);
}

}  // namespace
}  // namespace tolvek
