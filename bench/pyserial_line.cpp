/*
 * Runs a Python script as a child process and talks to it in lines over two pipes. The constructor
 * starts it and keeps its first line as the version text. After that each Exchange sends one
 * newline and reads one line back, which holds a time in microseconds or the word "none". Calls
 * and answers must stay paired, since nothing in a line says which request it belongs to.
 */
#include "bench/pyserial_line.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

extern char** environ;

namespace tolvek::bench {
namespace {

std::string Python() {
  const char* chosen = std::getenv("TOLVEK_BENCH_PYTHON");
  return chosen ? chosen : "/usr/bin/python3";
}

// Both ends of a pipe; each end closed unless taken.
struct Pipe {
  Pipe() {
    // Close-on-exec keeps the parent's ends out of the child. Otherwise the child would hold the
    // write end of its own stdin and never see end of input. The copies made by dup2 do not
    // inherit the flag, so stdin and stdout stay open.
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) throw std::runtime_error("pyserial: no pipe");
  }
  ~Pipe() {
    for (const int end : ends) {
      if (end >= 0) ::close(end);
    }
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  // Leaves -1 behind, so the destructor skips an end that now belongs to the caller.
  int Take(std::size_t which) { return std::exchange(ends[which], -1); }

  std::array<int, 2> ends{-1, -1};
};

// Takes over fd in either case: the stream owns it, or it is closed before the throw.
std::FILE* Open(int fd, const char* mode) {
  std::FILE* file = ::fdopen(fd, mode);
  if (file == nullptr) {
    ::close(fd);
    throw std::runtime_error("pyserial: fdopen");
  }
  return file;
}

}  // namespace

PyserialLine::PyserialLine(const std::string& device) {
  Pipe input;   // the child's stdin
  Pipe output;  // its stdout
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.ends[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output.ends[1], STDOUT_FILENO);
  const std::string python = Python();
  const std::string script = TOLVEK_BENCH_DIR "/pyserial_exchange.py";
  std::vector<char*> arguments{const_cast<char*>(python.c_str()), const_cast<char*>(script.c_str()),
                               const_cast<char*>(device.c_str()), nullptr};
  const int failed = posix_spawn(&child_, python.c_str(), &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno.
  if (failed != 0) throw std::runtime_error("cannot run " + python);
  to_child_.reset(Open(input.Take(1), "w"));
  from_child_.reset(Open(output.Take(0), "r"));
  try {
    versions_ = ReadLine();
  } catch (...) {
    Stop();
    throw;
  }
}

PyserialLine::~PyserialLine() { Stop(); }

void PyserialLine::Stop() noexcept {
  to_child_.reset();  // end of input: the script closes the port and ends
  from_child_.reset();
  // Must follow the closing of the pipes: a child still waiting for input would not end, and this
  // call would block.
  if (child_ > 0) ::waitpid(child_, nullptr, 0);
  child_ = -1;
}

std::chrono::steady_clock::duration PyserialLine::Exchange() {
  // The flush is needed because stdio buffers a pipe; the newline would stay here while ReadLine
  // waits for an answer.
  if (std::fputc('\n', to_child_.get()) == EOF || std::fflush(to_child_.get()) != 0) {
    throw std::runtime_error("pyserial: the script is gone");
  }
  const std::string answer = ReadLine();
  if (answer == "none") throw std::runtime_error("pyserial: the box did not answer");
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double, std::micro>(std::stod(answer)));
}

std::string PyserialLine::ReadLine() {
  // Holds 127 characters and the terminator; a longer line would come back in pieces and put later
  // answers out of step.
  char line[128];
  if (std::fgets(line, sizeof line, from_child_.get()) == nullptr) {
    throw std::runtime_error("pyserial: the script ended (is python3-serial installed?)");
  }
  std::string text = line;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace tolvek::bench
