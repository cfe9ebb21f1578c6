#include <windows.h>

#include "tests/reliability/process_handles.h"

namespace tolvek::testing {

std::int64_t OpenHandleCount() {
  DWORD count = 0;
  if (!::GetProcessHandleCount(::GetCurrentProcess(), &count)) return -1;
  return static_cast<std::int64_t>(count);
}

}  // namespace tolvek::testing
