// tolvek-simbox: a simulated Ravix box on a pseudo-terminal. See --help.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/simbox/options.h"
#include "tools/simbox/sim_loop.h"

namespace {

using tolvek::simbox::UniqueFd;

// SIGTERM and SIGINT arrive as a readable descriptor, so the loop ends
// between two events and cleans up as on any other exit.
UniqueFd StopSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  return UniqueFd(::signalfd(-1, &stop, SFD_CLOEXEC));
}

// With --exit-with-parent a box started by a test script cannot outlive it,
// even when the script is killed outright.
bool FollowParent() {
  const pid_t parent = ::getppid();
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  return ::getppid() == parent;
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = tolvek::simbox::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "tolvek-simbox: %s\n", parsed.error.c_str());
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(tolvek::simbox::UsageText().c_str(), stdout);
    return 0;
  }
  ::signal(SIGPIPE, SIG_IGN);
  // The default 50 µs of slack on every timed wait would add up over the
  // paced bytes of an exchange; the box is idle between them anyway.
  ::prctl(PR_SET_TIMERSLACK, 1UL);
  UniqueFd signals = StopSignals();
  if (parsed.options.exit_with_parent && !FollowParent()) return 0;
  try {
    tolvek::simbox::SimLoop loop(parsed.options, std::move(signals));
    std::printf("pty %s\ncontrol %u\n", loop.slave_path().c_str(), static_cast<unsigned>(loop.control_port()));
    std::fflush(stdout);
    loop.Run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tolvek-simbox: %s\n", error.what());
    return 1;
  }
  return 0;
}
