/*
 * Sends newline-terminated text commands over a loopback TCP connection and collects the reply
 * lines up to a closing "ok". Take runs two such exchanges in turn; ReadLine keeps surplus bytes
 * in the buffer, so one recv may serve several lines. A reply starting with "error", an incomplete
 * send or a closed connection throws.
 */
#include "examples/demo/wire_tap.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace demo {

std::optional<WireTap> WireTap::Connect(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return std::nullopt;
  }
  return WireTap(fd);
}

WireTap::WireTap(WireTap&& other) noexcept
    : socket_(other.socket_), buffered_(std::move(other.buffered_)) {
  // The destructor closes any descriptor of zero or above, so the moved-from object must give up
  // its copy, or the socket would be closed twice.
  other.socket_ = -1;
}

WireTap::~WireTap() {
  if (socket_ >= 0) close(socket_);
}

std::vector<std::string> WireTap::Take() {
  std::vector<std::string> events = Command("wire");
  Command("clear");
  return events;
}

std::vector<std::string> WireTap::Command(const std::string& command) {
  const std::string line = command + "\n";
  // MSG_NOSIGNAL makes a write to a closed connection return an error instead of raising SIGPIPE,
  // which by default ends the process.
  if (send(socket_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    throw std::runtime_error("simulated box: control channel closed");
  }
  std::vector<std::string> data;
  for (std::string reply = ReadLine(); reply != "ok"; reply = ReadLine()) {
    if (reply.starts_with("error")) throw std::runtime_error("simulated box: " + reply);
    data.push_back(reply);
  }
  return data;
}

std::string WireTap::ReadLine() {
  for (;;) {
    if (const auto end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    char chunk[4096];
    const ssize_t got = recv(socket_, chunk, sizeof chunk, 0);
    if (got <= 0) throw std::runtime_error("simulated box: control channel closed");
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace demo
