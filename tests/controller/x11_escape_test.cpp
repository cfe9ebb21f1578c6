// The POSIX host's Escape key: read from the X server's keyboard state,
// shown under a private Xvfb with the key held down by xdotool.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "controller/host.h"
#include "tests/controller/controller_fixture.h"

// POSIX leaves this declaration to the program; posix_spawnp below passes it on, so Xvfb inherits
// the test's environment.
extern char** environ;

namespace tolvek::testing {
namespace {

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    // min() turns find's npos into the length, so the last entry needs no colon. For "/a:/b"
    // (length 5) start runs 0, 3, 6 and the loop ends.
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// An Xvfb on the first free display number, which it reports itself. It must
// not reset when its last client leaves: that would release the key that
// xdotool, gone by then, holds down.
class PrivateXServer {
 public:
  PrivateXServer() {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child sees the pipe's write end as descriptor 3, the number given to -displayfd below.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"Xvfb",     "-displayfd", "3", "-noreset",   "-nolisten",
                          "tcp",      "-screen",    "0", "320x240x24", nullptr};
    const int failed =
        posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the write end: otherwise, if Xvfb exits without reporting a
    // number, the read below would never see end of file and would block.
    close(pipe_fds[1]);
    if (failed != 0) pid_ = -1;
    std::string number;
    char c = 0;
    while (pid_ > 0 && read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipe_fds[0]);
    // A report of "7" and a newline gives ":7". With no report display_ stays empty, which SetUp
    // takes as not started, while pid_ is kept so that the destructor still reaps the child.
    if (!number.empty()) display_ = ":" + number;
  }

  ~PrivateXServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Collects the child, so no zombie is left and the server is gone before the next test starts
    // its own.
    waitpid(pid_, nullptr, 0);
  }

  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class X11EscapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    server_ = std::make_unique<PrivateXServer>();
    if (server_->display().empty()) GTEST_SKIP() << "Xvfb did not start";
    // Must come before a test makes its host or runs xdotool, since both find the server through
    // DISPLAY.
    setenv("DISPLAY", server_->display().c_str(), 1);
  }

  void TearDown() override {
    // gtest calls TearDown after a skipped SetUp too; the flag is then still false and xdotool is
    // not run.
    if (key_down_) Key("keyup");
  }

  void Key(const char* action) {
    ASSERT_EQ(std::system((std::string("xdotool ") + action + " Escape").c_str()), 0);
    key_down_ = std::string(action) == "keydown";
  }

  // xdotool's event reaches the server before it exits; the poll only
  // covers a slow machine, it bounds no behaviour of ours.
  static bool Becomes(Host& host, bool down) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (host.EscapePressed() != down) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  HostHooks hooks;
  std::unique_ptr<PrivateXServer> server_;
  bool key_down_ = false;
};

TEST_F(X11EscapeTest, EscapeCountsWhileItIsHeldDown) {
  const auto host = MakePlatformHost(hooks);
  EXPECT_FALSE(host->EscapePressed());
  Key("keydown");
  ASSERT_TRUE(Becomes(*host, true));
  for (int query = 0; query < 3; ++query) EXPECT_TRUE(host->EscapePressed());
  Key("keyup");
  EXPECT_TRUE(Becomes(*host, false));
}

TEST_F(X11EscapeTest, AClientsKeyHookTakesPrecedence) {
  const auto host = MakePlatformHost(hooks);
  Key("keydown");
  ASSERT_TRUE(Becomes(*host, true));
  // Set after the host was made, so the host has to consult hooks at query time. Key and hook
  // disagree in both halves: held with a false hook, then released with a true one.
  hooks.escape_key = [] { return false; };
  EXPECT_FALSE(host->EscapePressed());
  Key("keyup");
  hooks.escape_key = [] { return true; };
  EXPECT_TRUE(host->EscapePressed());
}

TEST_F(X11EscapeTest, HeldEscapeStopsTheController) {
  auto line = std::make_shared<FakeLine>();
  line->Answer(kProbe, {0x00});
  TolvekRavix ravix(std::make_unique<FakePort>(line), MakePlatformHost(hooks));
  ravix.OpenInterface(COM1);
  Key("keydown");
  line->ClearWrites();
  ravix.SetLamp(rvxL0, rvxOn);
  EXPECT_EQ(line->writes, (Writes{kLampsOff, kMotorsOff}));
  Key("keyup");
}

// Needs neither Xvfb nor xdotool, so it stands outside the fixture and its skips. The second query
// shows that the answer stays false once the first has found no server.
TEST(X11EscapeWithoutDisplay, TheKeyNeverCounts) {
  for (const char* display : {static_cast<const char*>(nullptr), ":4711"}) {
    SCOPED_TRACE(display != nullptr ? display : "no DISPLAY");
    if (display != nullptr) {
      setenv("DISPLAY", display, 1);
    } else {
      unsetenv("DISPLAY");
    }
    HostHooks hooks;
    const auto host = MakePlatformHost(hooks);
    EXPECT_FALSE(host->EscapePressed());
    EXPECT_FALSE(host->EscapePressed());
  }
}

}  // namespace
}  // namespace tolvek::testing
