// A line-oriented tcp client on 127.0.0.1, one implementation per platform.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tolvek::testing {

class ControlSocket {
 public:
  virtual ~ControlSocket() = default;

  /// Sends `text` whole; throws std::runtime_error when the connection fails.
  virtual void Send(const std::string& text) = 0;

  /// The next line without its newline; throws when the connection ends.
  virtual std::string ReadLine() = 0;
};

/// Connects to 127.0.0.1:`port`; throws std::runtime_error on failure.
std::unique_ptr<ControlSocket> ConnectControlSocket(std::uint16_t port);

}  // namespace tolvek::testing
