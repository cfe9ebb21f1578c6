/*
 * Drives the simulated box through lines of text on its control socket. The constructor takes the
 * tcp port from the environment and connects; resetting the box and reading or clearing the wire
 * log are then one Command each. ReadLine, shared by the platforms' sockets, cuts answer lines out
 * of whatever chunks arrive.
 */
#include "tests/support/sim_box.h"

#include <cstdlib>
#include <stdexcept>

#include "tests/support/control_socket.h"

namespace tolvek::testing {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::uint16_t ControlPort() {
  const std::string text = Environment("TOLVEK_SIM_CONTROL");
  if (text.empty()) {
    throw std::runtime_error("TOLVEK_SIM_CONTROL is not set: run this test beside a simulated box (tests/with-simbox)");
  }
  const unsigned long port = std::stoul(text);
  // The range is checked before the cast, which would otherwise turn 65537 into port 1.
  if (port == 0 || port > 65535) throw std::runtime_error("TOLVEK_SIM_CONTROL is not a tcp port: " + text);
  return static_cast<std::uint16_t>(port);
}

}  // namespace

std::string ControlSocket::ReadLine() {
  for (;;) {
    // What follows the newline stays in pending_: once "a\nok\n" has arrived, this call returns
    // "a" and the next returns "ok" without receiving.
    const auto end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    char chunk[4096];
    const std::size_t count = ReceiveSome(chunk, sizeof chunk);
    if (count == 0) throw std::runtime_error("the simulated box closed its control channel");
    pending_.append(chunk, count);
  }
}

SimBox::SimBox() : socket_(ConnectControlSocket(ControlPort())) {}

// Defined here because deleting the socket needs the complete ControlSocket, which the header only
// declares.
SimBox::~SimBox() = default;

std::string SimBox::Device() const {
#ifdef _WIN32
  return "\\\\.\\COM" + std::to_string(ComNumber());
#else
  return Environment("TOLVEK_SIM_DEVICE");
#endif
}

std::int32_t SimBox::ComNumber() const {
  const std::string text = Environment("TOLVEK_SIM_COM");
  return text.empty() ? 0 : static_cast<std::int32_t>(std::stol(text));
}

std::vector<std::string> SimBox::Command(const std::string& line) {
  socket_->Send(line + "\n");
  std::vector<std::string> data;
  for (;;) {
    std::string answer = socket_->ReadLine();
    if (answer == "ok") return data;
    // Searching back from position 0 matches only at the start, so a data line with "error"
    // further in is kept.
    if (answer.rfind("error", 0) == 0) throw std::runtime_error("simbox: " + line + ": " + answer);
    data.push_back(std::move(answer));
  }
}

void SimBox::Reset() { Command("reset"); }

std::vector<std::string> SimBox::Wire() {
  std::vector<std::string> events = WireTimed();
  for (std::string& event : events) {
    // Only the first space counts: "12.345 > 14 04" becomes "> 14 04".
    const auto space = event.find(' ');
    if (space != std::string::npos) event.erase(0, space + 1);
  }
  return events;
}

std::vector<std::string> SimBox::WireTimed() { return Command("wire"); }

void SimBox::ClearWire() { Command("clear"); }

}  // namespace tolvek::testing
