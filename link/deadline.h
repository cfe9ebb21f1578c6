// The link's time-out rules as plain arithmetic on a monotonic clock, so the
// platform code only asks "how long may I still wait?" and the rules can be
// checked with made-up times.
#pragma once

#include <chrono>
#include <cstddef>

#include "link/box_link.h"

namespace tolvek::link {

using Clock = std::chrono::steady_clock;

/// Ends a read of n bytes 4n + 30 ms after it started, or earlier as soon as
/// more than 16 ms pass between two received bytes. The gap is counted only
/// once the first byte is in: waiting for a reply is bounded by the total
/// alone, as on a Win32 port with the same time-outs.
class ReadDeadline {
 public:
  ReadDeadline(Clock::time_point start, std::size_t byte_count, const Timeouts& timeouts = kTimeouts);

  /// Notes that bytes arrived at `now`; the interval restarts from there.
  void BytesArrived(Clock::time_point now) noexcept;

  /// True once either limit has passed.
  bool Expired(Clock::time_point now) const noexcept;

  /// Time left before `Expired` turns true; zero once it has.
  Clock::duration Remaining(Clock::time_point now) const noexcept;

 private:
  Clock::time_point Limit() const noexcept;

  Clock::time_point total_end_;
  Clock::duration interval_;
  Clock::time_point last_arrival_{};
  bool any_arrived_ = false;
};

/// Ends a write of n bytes n + 10 ms after it started.
class WriteDeadline {
 public:
  WriteDeadline(Clock::time_point start, std::size_t byte_count, const Timeouts& timeouts = kTimeouts);

  bool Expired(Clock::time_point now) const noexcept;
  Clock::duration Remaining(Clock::time_point now) const noexcept;

 private:
  Clock::time_point end_;
};

/// A wait for poll(): whole milliseconds, rounded up so a wait never ends
/// before its deadline (ending early would only make the caller wait again).
int PollMilliseconds(Clock::duration remaining) noexcept;

}  // namespace tolvek::link
