/*
 * Sends a request and reads a one-byte reply with plain POSIX calls on a descriptor that RawLine
 * owns until it is destroyed. Exchange sends through Write and leaves the waiting to poll.
 */
#include "bench/raw_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tolvek::bench {
namespace {

constexpr int kOneByteReadTimeoutMs = 34;

[[noreturn]] void RaiseErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

RawLine::RawLine(const std::string& device) : fd_(open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
  if (fd_ < 0) RaiseErrno("open");
  termios settings{};
  if (tcgetattr(fd_, &settings) != 0) {
    close(fd_);
    RaiseErrno("tcgetattr");
  }
  // Without raw mode the terminal layer would hold a reply back until a newline came, and could
  // echo or translate bytes.
  cfmakeraw(&settings);
  cfsetspeed(&settings, B9600);
  // With VMIN and VTIME both 0, read returns at once with what is there, so the 34 ms in poll are
  // the only wait.
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSANOW, &settings);
}

RawLine::~RawLine() { close(fd_); }

void RawLine::Write(std::span<const std::uint8_t> request) {
  if (write(fd_, request.data(), request.size()) < 0) RaiseErrno("write");
}

std::size_t RawLine::Exchange(std::span<const std::uint8_t> request, std::uint8_t& reply) {
  Write(request);
  pollfd ready{fd_, POLLIN, 0};
  if (poll(&ready, 1, kOneByteReadTimeoutMs) <= 0) return 0;
  const ssize_t got = read(fd_, &reply, 1);
  if (got < 0) RaiseErrno("read");
  return static_cast<std::size_t>(got);
}

}  // namespace tolvek::bench
