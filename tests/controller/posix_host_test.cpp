// The POSIX host's hooks, as a client's toolkit hands them in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/controller.h"

namespace tolvek {
namespace {

// A handler that uninstalls itself from inside the pump step it runs in:
// the hook it replaced must stay alive until it returns.
TEST(PosixHost, APumpHandlerMayReplaceTheHookThatRunsIt) {
  TolvekRavix ravix;  // closed: Finish pumps, then fails its guard
  std::vector<std::string> seen;
  ravix.SetMessagePump([&ravix, &seen, name = std::string(64, 'x')] {
    ravix.SetMessagePump(nullptr);
    seen.push_back(name);  // its captures, after the replacement
  });

  EXPECT_THROW(ravix.Finish(), Error);
  EXPECT_THROW(ravix.Finish(), Error);
  EXPECT_EQ(seen, std::vector<std::string>{std::string(64, 'x')});
}

}  // namespace
}  // namespace tolvek
