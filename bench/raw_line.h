// The floor: the least the operating system lets a program do for one
// exchange on a pty, with no library in between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tolvek::bench {

class RawLine {
 public:
  /// Opens `device` raw at 9600 8N1; throws std::system_error.
  explicit RawLine(const std::string& device);
  ~RawLine();
  RawLine(const RawLine&) = delete;
  RawLine& operator=(const RawLine&) = delete;

  /// One write of `request`.
  void Write(std::span<const std::uint8_t> request);

  /// One write of `request`, a poll bounded by the one-byte read time-out,
  /// and a read of the reply byte. The number of bytes read (0 or 1).
  std::size_t Exchange(std::span<const std::uint8_t> request, std::uint8_t& reply);

 private:
  int fd_;
};

}  // namespace tolvek::bench
