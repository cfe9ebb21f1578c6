// The exchange through Boost.Asio's serial_port, written the way its users
// write it: a synchronous write, then an asynchronous read raced against a
// timer that bounds it. Boost stays inside asio_line.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tolvek::bench {

class AsioLine {
 public:
  /// Opens `device` at 9600 8N1; throws boost::system::system_error.
  explicit AsioLine(const std::string& device);
  ~AsioLine();
  AsioLine(const AsioLine&) = delete;
  AsioLine& operator=(const AsioLine&) = delete;

  /// Writes 0x28 0x01 and reads the reply; the bytes read before the
  /// 34 ms timer ran out (0 or 1).
  std::size_t Exchange(std::uint8_t& reply);

  /// "Boost 1.74.0".
  static std::string Version();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace tolvek::bench
