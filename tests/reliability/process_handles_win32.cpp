#include <windows.h>

#include <cstdint>

#include "tests/reliability/process_handles.h"

namespace tolvek::testing {
namespace {

// Wine answers GetProcessHandleCount with 0. Its handles are small multiples
// of four, handed out lowest first, so the live ones can be counted by
// asking after each value in turn.
std::int64_t CountLiveHandleValues() {
  constexpr std::uintptr_t kHighestValue = 4 * 16384;
  std::int64_t count = 0;
  for (std::uintptr_t value = 4; value <= kHighestValue; value += 4) {
    DWORD flags = 0;
    if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

}  // namespace

std::int64_t OpenHandleCount() {
  DWORD count = 0;
  if (::GetProcessHandleCount(::GetCurrentProcess(), &count) && count > 0) {
    return static_cast<std::int64_t>(count);
  }
  return CountLiveHandleValues();
}

}  // namespace tolvek::testing
