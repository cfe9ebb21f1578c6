// Thousands of open/close cycles on the real port against the simulated
// box leave the process holding exactly the descriptors (POSIX) or handles
// (Windows) it held before.
#include <gtest/gtest.h>

#include <string>

#include "controller/controller.h"
#include "tests/reliability/process_handles.h"
#include "tests/support/sim_box.h"

namespace tolvek::testing {
namespace {

#ifdef _WIN32
// Each Wine open is a round trip to the wine server: fewer cycles.
constexpr int kCycles = 500;
constexpr int kControllers = 100;
#else
constexpr int kCycles = 10000;
constexpr int kControllers = 1000;
#endif

void Open(SimBox& sim, TolvekRavix& ravix) {
#ifdef _WIN32
  ravix.OpenInterface(sim.ComNumber());
#else
  ravix.OpenInterface(sim.Device());
#endif
}

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim.Reset();
    // Twelve bytes answer the probe in full, so its read ends at once
    // instead of after the 16 ms interval time-out: the cycles stay fast.
    sim.Command("mode extra 00 00 00 00 00 00 00 00 00 00 00");
    sim.Command("clear");
  }
  SimBox sim;
};

TEST_F(ResourcesTest, OpenCloseCyclesGiveBackEveryDescriptor) {
  const std::int64_t before = OpenHandleCount();
  ASSERT_GT(before, 0);
  {
    TolvekRavix ravix;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
      Open(sim, ravix);
      ravix.CloseInterface();
      if (cycle % 1000 == 0) {
        ASSERT_EQ(OpenHandleCount(), before) << "after " << cycle + 1 << " cycles";
      }
    }
    // Opening an open controller closes it first.
    for (int cycle = 0; cycle < kCycles / 10; ++cycle) Open(sim, ravix);
  }
  EXPECT_EQ(OpenHandleCount(), before);
}

TEST_F(ResourcesTest, ControllersDestroyedWhileOpenGiveBackEveryDescriptor) {
  const std::int64_t before = OpenHandleCount();
  for (int controller = 0; controller < kControllers; ++controller) {
    TolvekRavix ravix;
    Open(sim, ravix);
  }
  EXPECT_EQ(OpenHandleCount(), before);
  // And the port is free for the next.
  TolvekRavix last;
  Open(sim, last);
  EXPECT_EQ(last.GetAnalog(rvxAA), 0);
}

}  // namespace
}  // namespace tolvek::testing
