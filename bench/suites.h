// The benchmark groups of the suite. Names are "<group>/<subject>"; the
// table maker (table.py) reads them back by these names.
//   pty/...      on the bare pty, the box answering at once
//   9600/...     the box pacing its bytes at 9600 8N1
//   timing/...   time-outs and waits against their nominal times
//   waiting/...  CPU time while waiting
//   heap/...     heap allocations per operation
#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace tolvek::bench {

/// Exchanges on the bare pty and at 9600 baud, the floor, the library and
/// the peers in turn; writes without a reply against a bare write.
void RegisterSideBySideBenchmarks();
void RegisterLibraryBenchmarks();
void RegisterTimingBenchmarks();
void RegisterWaitingCostBenchmarks();
void RegisterAllocationBenchmarks();

/// The line speeds an exchange runs at: 0 for the bare pty, then 9600.
inline constexpr long kBareLine = 0;
inline constexpr long kWireBaud = 9600;
inline std::string Group(long baud) { return baud == kBareLine ? "pty/" : std::to_string(baud) + "/"; }

/// Calls without a reply only queue their bytes: a bounded count of them
/// stays within the pty's buffer, so the writer never waits for the box.
inline constexpr benchmark::IterationCount kQueuedWrites = 2000;

/// Exchanges at 9600 baud take milliseconds; a fixed count runs each once.
inline constexpr benchmark::IterationCount kPacedCalls = 200;

}  // namespace tolvek::bench
