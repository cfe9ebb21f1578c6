/*
 * Implements the control connection on Winsock, whose error codes come from WSAGetLastError rather
 * than errno and leave as text in a std::runtime_error. Each socket object holds a Winsock session
 * of its own; Winsock counts start-ups, so several connections can overlap.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>
#include <string>

#include "tests/support/control_socket.h"

namespace tolvek::testing {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + " (Winsock error " + std::to_string(WSAGetLastError()) + ")");
}

// Winsock must be started before any socket call and stopped after the last.
class WinsockSession {
 public:
  // A throw here needs no WSACleanup, and gets none: the destructor runs only after a completed
  // constructor.
  WinsockSession() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  }
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;
  ~WinsockSession() { WSACleanup(); }
};

class WinsockControlSocket final : public ControlSocket {
 public:
  // session_ is built before this initializer, in declaration order, so Winsock is running when
  // ::socket is called. If the body throws, session_ is still destroyed but this class's
  // destructor does not run, hence the closesocket on a failed connect.
  explicit WinsockControlSocket(std::uint16_t port) : socket_(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
    if (socket_ == INVALID_SOCKET) Fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::closesocket(socket_);
      Fail("connect to the simulated box");
    }
    const BOOL on = TRUE;
    ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  }
  WinsockControlSocket(const WinsockControlSocket&) = delete;
  WinsockControlSocket& operator=(const WinsockControlSocket&) = delete;
  ~WinsockControlSocket() override { ::closesocket(socket_); }

  void Send(const std::string& text) override {
    std::size_t sent = 0;
    while (sent < text.size()) {
      // Winsock takes lengths as int. A partial send moves the start on: if 4 of 10 bytes went,
      // the next call offers 6 from offset 4.
      const int result = ::send(socket_, text.data() + sent, static_cast<int>(text.size() - sent), 0);
      if (result <= 0) Fail("send to the simulated box");
      sent += static_cast<std::size_t>(result);
    }
  }

  std::size_t ReceiveSome(char* into, std::size_t size) override {
    const int count = ::recv(socket_, into, static_cast<int>(size), 0);
    // Only SOCKET_ERROR, which is -1, fails here; 0 goes on to ReadLine, which throws for the
    // closed channel.
    if (count < 0) Fail("receive from the simulated box");
    return static_cast<std::size_t>(count);
  }

 private:
  WinsockSession session_;  // declared first: outlives the socket
  SOCKET socket_;
};

}  // namespace

std::unique_ptr<ControlSocket> ConnectControlSocket(std::uint16_t port) {
  return std::make_unique<WinsockControlSocket>(port);
}

}  // namespace tolvek::testing
