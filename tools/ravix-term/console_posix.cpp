// The console on POSIX: termios raw input, SIGINT and SIGTERM caught.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <csignal>

#include "tools/ravix-term/console.h"
#include "tools/ravix-term/key_decoder.h"

namespace ravix_term {
namespace {

// A signal handler can reach nothing else; MakeConsole allows one console.
volatile std::sig_atomic_t interrupt_signal = 0;

extern "C" void OnInterrupt(int) { interrupt_signal = 1; }

class PosixConsole final : public Console {
 public:
  PosixConsole() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a sleeping call returns early and the tool notices.
    sigaction(SIGINT, &action, &previous_int_);
    sigaction(SIGTERM, &action, &previous_term_);
  }

  ~PosixConsole() override {
    if (raw_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    sigaction(SIGINT, &previous_int_, nullptr);
    sigaction(SIGTERM, &previous_term_, nullptr);
    interrupt_signal = 0;
  }

  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;

  void StartKeyInput() override {
    if (raw_ || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    // Keys one at a time and unechoed; Ctrl-C arrives as a byte (ISIG off)
    // so that it is handled like Escape. Output processing stays, so "\n"
    // still starts a new line.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    raw_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }

  std::string PendingKeys() override {
    std::string keys;
    std::array<char, 64> bytes{};
    while (!input_ended_ && InputWaiting()) {
      const ssize_t count = read(STDIN_FILENO, bytes.data(), bytes.size());
      if (count <= 0) {
        // End of a pipe or file: no more keys will come.
        input_ended_ = true;
        break;
      }
      KeyDecoder::Keys decoded = decoder_.Feed({bytes.data(), static_cast<std::size_t>(count)});
      keys += decoded.keys;
      if (decoded.interrupt) interrupt_key_ = true;
    }
    return keys;
  }

  bool Interrupted() override { return interrupt_key_ || interrupt_signal != 0; }

  bool CanRedraw() override { return isatty(STDOUT_FILENO) != 0; }

 private:
  static bool InputWaiting() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && (input.revents & (POLLIN | POLLHUP)) != 0;
  }

  struct sigaction previous_int_ {};
  struct sigaction previous_term_ {};
  termios saved_{};
  bool raw_ = false;
  bool input_ended_ = false;
  bool interrupt_key_ = false;
  KeyDecoder decoder_;
};

}  // namespace

std::unique_ptr<Console> MakeConsole() { return std::make_unique<PosixConsole>(); }

}  // namespace ravix_term
