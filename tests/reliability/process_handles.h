// How many descriptors (POSIX) or handles (Windows) this process holds, so a
// test can show that the controller gives back everything it took.
#pragma once

#include <cstdint>

namespace tolvek::testing {

std::int64_t OpenHandleCount();

}  // namespace tolvek::testing
