// The tests' hold on the simulated box: its control channel (the tcp port in
// TOLVEK_SIM_CONTROL) and the name under which this build reaches its pty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolvek::testing {

class ControlSocket;

class SimBox {
 public:
  /// Connects to the box's control channel; throws std::runtime_error when
  /// TOLVEK_SIM_CONTROL is unset (the test was not started beside a box) or
  /// the box does not answer.
  SimBox();
  ~SimBox();
  SimBox(const SimBox&) = delete;
  SimBox& operator=(const SimBox&) = delete;

  /// The device to open: natively TOLVEK_SIM_DEVICE; under Windows the COM
  /// port TOLVEK_SIM_COM in the form "\\.\COM<n>".
  std::string Device() const;

  /// The COM port number the box is reached as (TOLVEK_SIM_COM); 0 when
  /// none is set, as natively, where the box has no port number.
  std::int32_t ComNumber() const;

  /// Runs one control command; its data lines. Throws std::runtime_error
  /// with the box's text when it answers "error".
  std::vector<std::string> Command(const std::string& line);

  /// Start-up state, normal mode, wire log cleared, the line back up.
  void Reset();

  /// The wire log since the last clear, without the times: "> 14 04", "< 01".
  std::vector<std::string> Wire();

  /// The same with each event's time in ms since the box started:
  /// "12.345 > 14 04".
  std::vector<std::string> WireTimed();

  void ClearWire();

 private:
  std::unique_ptr<ControlSocket> socket_;
};

}  // namespace tolvek::testing
