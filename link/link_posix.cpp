// The link on a POSIX tty: the Win32 port's exclusive open, raw 9600 8N1 line
// and millisecond time-outs, reproduced with a non-blocking descriptor,
// poll() and the monotonic clock (VTIME counts in 100 ms steps and cannot
// express 16, 34 or 78 ms).
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "link/box_link.h"
#include "link/deadline.h"

namespace tolvek::link {

namespace {

constexpr int kNoDescriptor = -1;

// A tty reports its far end going away as a hang-up or error flag, often
// with POLLIN set as well; any of them ends the transfer as a failed call.
constexpr short kLineGone = POLLHUP | POLLERR | POLLNVAL;

enum class Wait { Ready, TimedOut, Failed };

// Waits for `events` on `fd` no longer than `remaining`. A signal only ends
// this wait early; the caller's loop then checks its deadline again.
Wait WaitFor(int fd, short events, Clock::duration remaining) {
  pollfd entry{fd, events, 0};
  const int result = ::poll(&entry, 1, PollMilliseconds(remaining));
  if (result < 0) return errno == EINTR ? Wait::Ready : Wait::Failed;
  if (result == 0) return Wait::TimedOut;
  return (entry.revents & kLineGone) != 0 ? Wait::Failed : Wait::Ready;
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

class PosixPort final : public Port {
 public:
  PosixPort() = default;
  PosixPort(const PosixPort&) = delete;
  PosixPort& operator=(const PosixPort&) = delete;
  ~PosixPort() override { Close(); }

  bool Open(const std::string& device) override {
    Close();  // a port opened twice would otherwise leak its first descriptor
    // Non-blocking: a real serial port's open otherwise waits for carrier
    // detect until CLOCAL is set, which SetUp does only afterwards.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    // Two locks, because neither is enough alone: TIOCEXCL refuses every
    // later open of the tty, but the kernel lets root through; flock holds
    // against root too, but is advisory and stops only openers that take it
    // as well (another Tolvek port, in this process or another).
    if (::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return false;
    }
    fd_ = fd;
    return true;
  }

  void SetUp() override {
    termios settings{};
    ::tcgetattr(fd_, &settings);
    // Raw mode: otherwise the tty layer rewrites 0x0D, 0x0A, 0x11, 0x13 and
    // more, all of which are command or reply bytes here.
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B9600);
    ::cfsetospeed(&settings, B9600);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    ::tcsetattr(fd_, TCSANOW, &settings);
  }

  bool Send(std::span<const std::uint8_t> request) override {
    if (fd_ == kNoDescriptor) return false;
    // A reply that came after its read gave up would otherwise be taken for
    // the answer to this request.
    ::tcflush(fd_, TCIFLUSH);
    const WriteDeadline deadline(Clock::now(), request.size());
    std::size_t written = 0;
    while (written < request.size()) {
      const ssize_t result = ::write(fd_, request.data() + written, request.size() - written);
      if (result > 0) {
        written += static_cast<std::size_t>(result);
        continue;
      }
      if (result < 0 && !WouldBlock(errno)) return false;
      const auto now = Clock::now();
      if (deadline.Expired(now)) return false;
      if (WaitFor(fd_, POLLOUT, deadline.Remaining(now)) == Wait::Failed) return false;
    }
    return true;
  }

  Received Receive(std::span<std::uint8_t> buffer) override {
    // poll() would skip descriptor -1 and report a quiet line.
    if (fd_ == kNoDescriptor) return {false, 0};
    ReadDeadline deadline(Clock::now(), buffer.size());
    std::size_t count = 0;
    // Wait first, read when poll() says so: a reply is never there the
    // moment its request has left, so reading first only costs a call.
    while (count < buffer.size()) {
      const auto now = Clock::now();
      if (deadline.Expired(now)) break;
      const Wait wait = WaitFor(fd_, POLLIN, deadline.Remaining(now));
      if (wait == Wait::Failed) return {false, count};
      if (wait == Wait::TimedOut) continue;  // the deadline decides
      const ssize_t result = ::read(fd_, buffer.data() + count, buffer.size() - count);
      if (result > 0) {
        count += static_cast<std::size_t>(result);
        deadline.BytesArrived(Clock::now());
      } else if (result < 0 && !WouldBlock(errno)) {
        return {false, count};
      }
    }
    return {true, count};
  }

  void Close() override {
    if (fd_ == kNoDescriptor) return;
    // The exclusive flag belongs to the tty, not to this descriptor; it
    // would outlive the close while anyone else holds the tty open.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = kNoDescriptor;
  }

 private:
  int fd_ = kNoDescriptor;
};

}  // namespace

std::unique_ptr<Port> MakeSerialPort() { return std::make_unique<PosixPort>(); }

std::string DeviceForPort(std::int32_t port_number) {
  // In 64 bits, so even the lowest port number gives a name.
  const std::int64_t index = static_cast<std::int64_t>(port_number) - 1;
  return "/dev/ttyS" + std::to_string(index);
}

}  // namespace tolvek::link
