// Faults of the POSIX port that the simulated box cannot stage, on a pty of
// the test's own whose master end the test plays: another program holding
// the port, and a far end that stops taking bytes until a write cannot
// complete within its time-out.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "controller/controller.h"
#include "tests/reliability/process_handles.h"

namespace tolvek::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Generous: the CI machine may be small and busy.
constexpr milliseconds kSlack(500);

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

/// A pseudo-terminal whose master end is the test's; the controller opens
/// the slave as its serial port.
struct OwnPty {
  OwnPty() : master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)) {
    if (master.get() < 0 || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return;
    char name[128];
    if (::ptsname_r(master.get(), name, sizeof name) == 0) slave = name;
    termios raw{};
    ::tcgetattr(master.get(), &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(master.get(), TCSANOW, &raw);
  }

  /// Everything the controller wrote so far, waiting up to `wait` for it.
  std::vector<std::uint8_t> Drain(milliseconds wait) {
    std::vector<std::uint8_t> bytes;
    pollfd entry{master.get(), POLLIN, 0};
    while (::poll(&entry, 1, static_cast<int>(wait.count())) > 0) {
      std::uint8_t chunk[256];
      const ssize_t count = ::read(master.get(), chunk, sizeof chunk);
      if (count <= 0) break;
      bytes.insert(bytes.end(), chunk, chunk + count);
    }
    return bytes;
  }

  Descriptor master;
  std::string slave;
};

/// Another program holding the port, as a terminal program would: a child
/// process that opens it exclusively and keeps it until released.
class PortHolder {
 public:
  explicit PortHolder(const std::string& device) {
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      // Only async-signal-safe calls in the child of a test process.
      ::close(ready[0]);
      ::close(release[1]);
      const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      const bool held = fd >= 0 && ::ioctl(fd, TIOCEXCL) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      const char answer = held ? 'y' : 'n';
      (void)!::write(ready[1], &answer, 1);
      char ignored;
      while (::read(release[0], &ignored, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_.Reset(release[1]);
    char answer = 'n';
    held_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~PortHolder() { Release(); }
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;

  bool held() const { return held_; }

  void Release() {
    if (child_ <= 0) return;
    release_.Reset();
    ::waitpid(child_, nullptr, 0);
    child_ = -1;
  }

 private:
  pid_t child_ = -1;
  Descriptor release_;
  bool held_ = false;
};

TEST(PosixPortFaultsTest, APortHeldByAnotherProgramIsComProblemAndNothingIsSent) {
  OwnPty pty;
  ASSERT_FALSE(pty.slave.empty());
  PortHolder holder(pty.slave);
  ASSERT_TRUE(holder.held());

  TolvekRavix ravix;
  try {
    ravix.OpenInterface(pty.slave);
    ADD_FAILURE() << "opened a port another program holds";
  } catch (const Error& error) {
    EXPECT_EQ(error.number(), 30001);
    EXPECT_EQ(error.source(), "Tolvek.OpenInterface");
    EXPECT_EQ(error.description(), "COM Problem");
  }
  EXPECT_TRUE(pty.Drain(milliseconds(50)).empty());

  // Once let go, the port opens: the probe goes out (and, no box being
  // there, the outputs-off bytes and "Ravix Problem" follow).
  holder.Release();
  try {
    ravix.OpenInterface(pty.slave);
    ADD_FAILURE() << "a silent line answered";
  } catch (const Error& error) {
    EXPECT_EQ(error.description(), "Ravix Problem");
  }
  EXPECT_EQ(pty.Drain(milliseconds(50)), (std::vector<std::uint8_t>{0x5A, 0x14, 0x00, 0x0A, 0x00}));
}

// The far end answers the probe, then reads nothing more: the pty's buffer
// fills, and the write that finds no room fails once its time-out (2 bytes
// + 10 ms) has run out. Destruction then cannot switch off either, and
// still releases the port.
TEST(PosixPortFaultsTest, AWriteThatCannotCompleteRaisesRavixProblemAfterItsTimeOut) {
  OwnPty pty;
  ASSERT_FALSE(pty.slave.empty());
  const std::int64_t handles_before = OpenHandleCount();
  {
    TolvekRavix ravix;
    std::thread box([&] {
      pollfd entry{pty.master.get(), POLLIN, 0};
      std::uint8_t probe = 0;
      if (::poll(&entry, 1, 5000) == 1 && ::read(pty.master.get(), &probe, 1) == 1) {
        const std::uint8_t inputs = 0;
        (void)!::write(pty.master.get(), &inputs, 1);
      }
    });
    // The probe's answer must come within its read time-out; the thread is
    // already waiting for it.
    ravix.OpenInterface(pty.slave);
    box.join();

    bool failed = false;
    milliseconds failing_call{0};
    for (int call = 0; call < 1'000'000 && !failed; ++call) {
      const auto start = Clock::now();
      try {
        ravix.SetLamps(call & 0xFF);
      } catch (const Error& error) {
        failing_call = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
        failed = true;
        EXPECT_EQ(error.number(), 30001);
        EXPECT_EQ(error.source(), "Tolvek.SetLamps");
        EXPECT_EQ(error.description(), "Ravix Problem");
      }
    }
    ASSERT_TRUE(failed) << "a million writes found room";
    EXPECT_GE(failing_call.count(), 11);  // whole milliseconds of a 12 ms limit
    EXPECT_LE(failing_call, milliseconds(12) + kSlack);
  }
  EXPECT_EQ(OpenHandleCount(), handles_before);
}

}  // namespace
}  // namespace tolvek::testing
