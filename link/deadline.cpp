/*
 * Turns a start time, a byte count and the time-outs into fixed end points, then answers from the
 * caller's `now` without reading the clock itself. A read also carries its latest arrival time,
 * which BytesArrived must refresh after each receipt; Limit merges that with the total, and
 * Remaining builds on it.
 */
#include "link/deadline.h"

#include <algorithm>
#include <climits>

namespace tolvek::link {

namespace {

using std::chrono::milliseconds;

Clock::duration Milliseconds(std::size_t count) {
  return milliseconds(static_cast<milliseconds::rep>(count));
}

Clock::duration Until(Clock::time_point end, Clock::time_point now) {
  return std::max(end - now, Clock::duration::zero());
}

}  // namespace

ReadDeadline::ReadDeadline(Clock::time_point start, std::size_t byte_count, const Timeouts& timeouts)
    : total_end_(start + Milliseconds(timeouts.read_total_per_byte * byte_count) +
                 Milliseconds(timeouts.read_total_constant)),
      interval_(Milliseconds(timeouts.read_interval)) {}

void ReadDeadline::BytesArrived(Clock::time_point now) noexcept {
  last_arrival_ = now;
  any_arrived_ = true;
}

Clock::time_point ReadDeadline::Limit() const noexcept {
  if (!any_arrived_) return total_end_;
  // A 12-byte read with the default time-outs ends by 78 ms: bytes at 20 ms bring the limit
  // forward to 36, while bytes at 70 leave it at 78, not 86.
  return std::min(total_end_, last_arrival_ + interval_);
}

// "More than 16 ms" between bytes: a gap of exactly the interval still
// belongs to the read, hence the strict comparison.
bool ReadDeadline::Expired(Clock::time_point now) const noexcept {
  if (now >= total_end_) return true;
  return any_arrived_ && now - last_arrival_ > interval_;
}

Clock::duration ReadDeadline::Remaining(Clock::time_point now) const noexcept {
  if (Expired(now)) return Clock::duration::zero();
  // At the interval's edge the read is not over yet: wait the smallest step.
  return std::max(Until(Limit(), now), Clock::duration{1});
}

WriteDeadline::WriteDeadline(Clock::time_point start, std::size_t byte_count, const Timeouts& timeouts)
    : end_(start + Milliseconds(timeouts.write_total_per_byte * byte_count) +
           Milliseconds(timeouts.write_total_constant)) {}

bool WriteDeadline::Expired(Clock::time_point now) const noexcept { return now >= end_; }

Clock::duration WriteDeadline::Remaining(Clock::time_point now) const noexcept { return Until(end_, now); }

int PollMilliseconds(Clock::duration remaining) noexcept {
  // A remainder of 0.2 ms becomes 1, so poll() sleeps instead of returning at once in a busy loop;
  // the clamp keeps very long waits within int.
  const auto rounded = std::chrono::ceil<milliseconds>(remaining).count();
  return static_cast<int>(std::clamp<milliseconds::rep>(rounded, 0, INT_MAX));
}

}  // namespace tolvek::link
