/*
 * Implements the control connection on POSIX sockets: a blocking IPv4 stream to the loopback
 * address, opened in the constructor and closed in the destructor. Send loops until the whole text
 * is handed over, while ReceiveSome returns after one successful recv and leaves the joining of
 * pieces to ReadLine. Failures leave as std::system_error, which is a std::runtime_error as the
 * interface asks.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "tests/support/control_socket.h"

namespace tolvek::testing {

namespace {

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

class PosixControlSocket final : public ControlSocket {
 public:
  explicit PosixControlSocket(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (fd_ < 0) Fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      // Saved first, since close may overwrite errno. The close is needed here because a
      // constructor that throws never gets its destructor run.
      const int error = errno;
      ::close(fd_);
      throw std::system_error(error, std::generic_category(), "connect to the simulated box");
    }
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  PosixControlSocket(const PosixControlSocket&) = delete;
  PosixControlSocket& operator=(const PosixControlSocket&) = delete;
  ~PosixControlSocket() override { ::close(fd_); }

  void Send(const std::string& text) override {
    std::size_t sent = 0;
    while (sent < text.size()) {
      // MSG_NOSIGNAL makes a send to a closed connection fail with EPIPE; without it SIGPIPE would
      // by default end the test process.
      const ssize_t result = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (result < 0 && errno == EINTR) continue;
      if (result <= 0) Fail("send to the simulated box");
      sent += static_cast<std::size_t>(result);
    }
  }

  std::size_t ReceiveSome(char* into, std::size_t size) override {
    for (;;) {
      const ssize_t count = ::recv(fd_, into, size, 0);
      if (count < 0 && errno == EINTR) continue;
      // A count of 0 is no failure: it passes through as the far end's close.
      if (count < 0) Fail("receive from the simulated box");
      return static_cast<std::size_t>(count);
    }
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<ControlSocket> ConnectControlSocket(std::uint16_t port) {
  return std::make_unique<PosixControlSocket>(port);
}

}  // namespace tolvek::testing
