/*
 * Opens a pseudo-terminal pair in raw mode and can point a symlink at its slave. Fail turns errno
 * into an exception, and descriptors already opened close as the local Pty unwinds.
 */
#include "tools/simbox/pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace tolvek::simbox {

namespace {

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

Pty Pty::Open(const std::string& link) {
  Pty pty;
  pty.master_ = UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!pty.master_) Fail("posix_openpt");
  // unlockpt() has to come before the slave is opened, which fails while the pair is locked.
  if (::grantpt(pty.master()) != 0 || ::unlockpt(pty.master()) != 0) Fail("unlockpt");
  char name[128];
  if (::ptsname_r(pty.master(), name, sizeof name) != 0) Fail("ptsname_r");
  pty.slave_path_ = name;
  pty.slave_ = UniqueFd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!pty.slave_) Fail("open pty slave");
  // Raw from the start, so a client that never sets the line up still sees
  // every byte unchanged (no CR/LF rewriting, no flow-control characters).
  termios settings{};
  if (::tcgetattr(pty.slave_.get(), &settings) != 0) Fail("tcgetattr");
  ::cfmakeraw(&settings);
  if (::tcsetattr(pty.slave_.get(), TCSANOW, &settings) != 0) Fail("tcsetattr");
  // Done last, so a client following the new link finds the slave already raw.
  if (!link.empty()) Relink(link, pty.slave_path_);
  return pty;
}

void Pty::HangUp() noexcept {
  master_.Reset();
  slave_.Reset();
}

void Relink(const std::string& link, const std::string& target) {
  // A leftover under this name would make symlink() fail with EEXIST, hence the unlink; rename()
  // then swaps the link atomically.
  const std::string fresh = link + ".new";
  ::unlink(fresh.c_str());
  if (::symlink(target.c_str(), fresh.c_str()) != 0) Fail("symlink");
  if (::rename(fresh.c_str(), link.c_str()) != 0) Fail("rename");
}

}  // namespace tolvek::simbox
