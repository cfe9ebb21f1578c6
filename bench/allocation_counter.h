// Heap allocations made by this program so far: the benchmark binary
// replaces the global operator new, and nothing else uses this count.
#pragma once

#include <cstdint>

namespace tolvek::bench {

std::uint64_t AllocationCount() noexcept;

}  // namespace tolvek::bench
