#include "bench/box.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace tolvek::bench {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) throw std::runtime_error(std::string(name) + " is not set");
  return value;
}

}  // namespace

ControlChannel::ControlChannel() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(Environment("TOLVEK_SIM_CONTROL"))));
  if (socket_ < 0 || ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (socket_ >= 0) ::close(socket_);
    throw std::runtime_error("the box's control channel does not answer");
  }
  // A switch command must reach the box at once: WaitForInput is timed from it.
  const int on = 1;
  ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

ControlChannel::~ControlChannel() { ::close(socket_); }

std::string ControlChannel::Device() const { return Environment("TOLVEK_SIM_DEVICE"); }

std::vector<std::string> ControlChannel::Command(const std::string& command) {
  const std::string line = command + "\n";
  if (::send(socket_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    throw std::runtime_error("the box's control channel is gone");
  }
  std::vector<std::string> data;
  for (;;) {
    std::string answer = ReadLine();
    if (answer == "ok") return data;
    if (answer.starts_with("error")) throw std::runtime_error("box: " + command + ": " + answer);
    data.push_back(std::move(answer));
  }
}

std::string ControlChannel::ReadLine() {
  std::size_t end;
  while ((end = pending_.find('\n')) == std::string::npos) {
    char chunk[4096];
    const ssize_t count = ::recv(socket_, chunk, sizeof chunk, 0);
    if (count <= 0) throw std::runtime_error("the box's control channel is gone");
    pending_.append(chunk, static_cast<std::size_t>(count));
  }
  std::string line = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  return line;
}

ControlChannel& Box() {
  static ControlChannel box;
  return box;
}

BoxMode::BoxMode(std::string enter, std::string leave) : leave_(std::move(leave)) {
  Box().Command(enter);
}

BoxMode::~BoxMode() {
  try {
    Box().Command(leave_);
  } catch (...) {
    // The box is gone; the next benchmark will say so.
  }
}

BoxMode PacedAt(long baud) { return BoxMode("mode baud " + std::to_string(baud), "mode baud 0"); }

std::unique_ptr<TolvekRavix> OpenController(benchmark::State& state) {
  auto ravix = std::make_unique<TolvekRavix>();
  try {
    ravix->OpenInterface(Box().Device());
  } catch (const Error& error) {
    state.SkipWithError((error.source() + ": " + error.description()).c_str());
    return nullptr;
  }
  return ravix;
}

}  // namespace tolvek::bench
