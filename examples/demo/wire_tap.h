// The simulated box's wire log, read over its control channel, so the demo
// can show what each step put on the line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace demo {

class WireTap {
 public:
  /// Connects to the simulated box's control port on this machine; nullopt
  /// when nothing listens there.
  static std::optional<WireTap> Connect(std::uint16_t port);

  WireTap(WireTap&& other) noexcept;
  WireTap& operator=(WireTap&&) = delete;
  WireTap(const WireTap&) = delete;
  WireTap& operator=(const WireTap&) = delete;
  ~WireTap();

  /// The wire events since the last call, one per line, e.g. "12.345 > 14 04";
  /// the log is cleared, so the next call starts from here.
  std::vector<std::string> Take();

 private:
  explicit WireTap(int socket) : socket_(socket) {}
  std::vector<std::string> Command(const std::string& command);
  std::string ReadLine();

  int socket_;
  std::string buffered_;
};

}  // namespace demo
