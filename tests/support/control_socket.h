// A line-oriented tcp client on 127.0.0.1, one implementation per platform.
#pragma once

#include <cstddef>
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
  std::string ReadLine();

 protected:
  /// Receives what has arrived, at most `size` bytes, waiting for at least
  /// one; 0 when the far end closed. Throws when the connection fails.
  virtual std::size_t ReceiveSome(char* into, std::size_t size) = 0;

 private:
  std::string pending_;
};

/// Connects to 127.0.0.1:`port`; throws std::runtime_error on failure.
std::unique_ptr<ControlSocket> ConnectControlSocket(std::uint16_t port);

}  // namespace tolvek::testing
