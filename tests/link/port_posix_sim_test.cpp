// What only the POSIX port can show: its device names, the exclusive open
// against a second opener, the raw line, and that a closed port can never
// reach a file that inherits its descriptor number.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "tests/link/port_fixture.h"

namespace tolvek::link {
namespace {

TEST(DeviceForPort, NamesTheTtyOfTheComPortBelowIt) {
  struct Case {
    std::int32_t port;
    const char* device;
  };
  const Case cases[] = {
      {1, "/dev/ttyS0"},  {3, "/dev/ttyS2"},  {4, "/dev/ttyS3"},
      {0, "/dev/ttyS-1"}, {INT_MIN, "/dev/ttyS-2147483649"}, {INT_MAX, "/dev/ttyS2147483646"},
  };
  for (const Case& c : cases) EXPECT_EQ(DeviceForPort(c.port), c.device) << c.port;
}

TEST(PosixPortOpen, FailsForAMissingDeviceOrOneThatIsNoTty) {
  for (const char* device : {"/nonexistent/ttyS0", "/dev/null"}) {
    SCOPED_TRACE(device);
    const auto port = MakeSerialPort();
    EXPECT_FALSE(port->Open(device));
    const std::uint8_t probe = 0x5A;
    EXPECT_FALSE(port->Send(std::span(&probe, 1)));  // nothing was kept open
  }
}

using PosixPortTest = PortOnSimBox;

TEST_F(PosixPortTest, ASecondOpenerInThisProcessIsRefusedUntilTheFirstCloses) {
  const auto second = MakeSerialPort();
  EXPECT_FALSE(second->Open(box_.Device()));
  port_->Close();
  EXPECT_TRUE(second->Open(box_.Device()));
  second->Close();
}

TEST_F(PosixPortTest, ASecondOpenerInAnotherProcessIsRefused) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const auto other = MakeSerialPort();
    ::_exit(other->Open(box_.Device()) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process opened the port";
}

TEST_F(PosixPortTest, SetUpMakesAByteTransparentLineWhateverItWasBefore) {
  port_->Close();
  {
    // Leave the tty cooked, as a login line would be: CR/LF rewriting in
    // both directions, line-buffered input, software flow control.
    const int fd = ::open(box_.Device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios cooked{};
    ASSERT_EQ(::tcgetattr(fd, &cooked), 0);
    cooked.c_iflag |= ICRNL | IXON;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ICANON | ECHO;
    cooked.c_cflag = (cooked.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | PARENB;
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &cooked), 0);
    ::close(fd);
  }
  ASSERT_TRUE(port_->Open(box_.Device()));
  port_->SetUp();

  box_.Command("set inputs 13");  // 0x0D, which ICRNL would turn into 0x0A
  ASSERT_TRUE(Send({0x0A, 0x0D}));
  ASSERT_TRUE(WaitForWire("> 0a 0d"));
  ASSERT_TRUE(Send({0x5A}));
  const Timed reply = ReceiveTimed(kReplyLength);
  ASSERT_EQ(reply.received.count, 1u);
  EXPECT_EQ(reply.buffer[0], 0x0D);
  EXPECT_EQ(box_.Wire(), (std::vector<std::string>{"> 0a 0d", "> 5a", "< 0d"}));

  const int fd = ::open(box_.Device().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  termios line{};
  ASSERT_EQ(::tcgetattr(fd, &line), 0);
  ::close(fd);
  EXPECT_EQ(::cfgetospeed(&line), static_cast<speed_t>(B9600));
  EXPECT_EQ(::cfgetispeed(&line), static_cast<speed_t>(B9600));
  EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
}

TEST_F(PosixPortTest, ATransferAfterCloseReachesNoFileThatTakesItsDescriptor) {
  port_->Close();
  // The lowest free descriptor is the one the port just gave up, so the
  // scratch file gets the port's old number.
  const int probe = ::open("/dev/null", O_RDONLY);
  ::close(probe);
  ASSERT_TRUE(port_->Open(box_.Device()));
  port_->Close();
  char name[] = "/tmp/tolvek-after-close.XXXXXX";
  const int scratch = ::mkstemp(name);
  ASSERT_EQ(scratch, probe) << "the scratch file did not take the port's old descriptor";
  ::unlink(name);
  ASSERT_EQ(::write(scratch, "held", 4), 4);
  ASSERT_EQ(::lseek(scratch, 0, SEEK_SET), 0);

  EXPECT_FALSE(Send({0x14, 0xFF}));
  EXPECT_FALSE(ReceiveTimed(kReplyLength).received.ok);

  struct stat status {};
  ASSERT_EQ(::fstat(scratch, &status), 0);
  EXPECT_EQ(status.st_size, 4);                    // nothing written
  EXPECT_EQ(::lseek(scratch, 0, SEEK_CUR), 0);     // nothing read
  ::close(scratch);
}

}  // namespace
}  // namespace tolvek::link
