// One direction of the simulated serial line. A pty hands bytes over at
// once; a line at B baud carries one 8N1 byte (start bit, eight data bits,
// stop bit) in 10/B seconds, one byte after the other. The line is a queue:
// each item gets the moment such a line would have finished carrying it, and
// items leave only from the front, so no change of rate (to none included)
// lets a later byte overtake one that is still on the line.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace tolvek::simbox {

template <typename Item>
class PacedLine {
 public:
  using Clock = std::chrono::steady_clock;

  struct Due {
    Clock::time_point at;  ///< when the line delivered it, however late it is taken
    Item item;
  };

  /// 0 is an unpaced line. Applies to what is put from now on; what is
  /// already on the line keeps its times.
  void SetBaud(std::uint32_t baud) noexcept {
    baud_ = baud;
    burst_start_ = free_;
    burst_bytes_ = 0;
  }

  std::uint32_t baud() const noexcept { return baud_; }

  /// Queues `item` behind everything on the line; it occupies `wire_bytes`
  /// bytes of line time (0 for a marker such as the end of a reply).
  void Put(Clock::time_point now, Item item, unsigned wire_bytes = 1) {
    if (now >= free_) {  // idle: a new burst starts now
      burst_start_ = now;
      burst_bytes_ = 0;
    }
    burst_bytes_ += wire_bytes;
    free_ = baud_ == 0 ? std::max(free_, now) : burst_start_ + BurstTime();
    queue_.push_back({free_, std::move(item)});
  }

  /// The front item once its time has come.
  std::optional<Due> TakeDue(Clock::time_point now) {
    if (queue_.empty() || queue_.front().at > now) return std::nullopt;
    Due due = std::move(queue_.front());
    queue_.pop_front();
    return due;
  }

  /// When the front item is due; nothing while the line is idle.
  std::optional<Clock::time_point> NextDue() const {
    if (queue_.empty()) return std::nullopt;
    return queue_.front().at;
  }

  /// Drops everything on the line: the pty it was meant for is gone.
  void Clear() noexcept {
    queue_.clear();
    free_ = burst_start_ = {};
    burst_bytes_ = 0;
  }

 private:
  // Counted from the burst's start, so that no rounding piles up over a
  // long run of bytes: the n-th byte is due n * 10 / baud seconds in.
  Clock::duration BurstTime() const {
    const std::int64_t nanoseconds = (static_cast<std::int64_t>(burst_bytes_) * 10'000'000'000LL + baud_ / 2) / baud_;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanoseconds));
  }

  std::uint32_t baud_ = 0;
  std::deque<Due> queue_;
  Clock::time_point free_{};         // when the last item put has crossed
  Clock::time_point burst_start_{};  // when the line last began from idle
  std::uint64_t burst_bytes_ = 0;    // bytes put since then, at this rate
};

}  // namespace tolvek::simbox
