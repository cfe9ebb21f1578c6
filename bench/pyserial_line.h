// The exchange through pyserial, run by the Debian Python that
// python3-serial installs for (or TOLVEK_BENCH_PYTHON): a child process
// that does one exchange each time it is asked and times it itself, so
// that neither the interpreter's start-up nor the pipe counts.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace tolvek::bench {

class PyserialLine {
 public:
  /// Starts the script on `device`; throws std::runtime_error when it
  /// cannot be started or does not open the port.
  explicit PyserialLine(const std::string& device);
  ~PyserialLine();
  PyserialLine(const PyserialLine&) = delete;
  PyserialLine& operator=(const PyserialLine&) = delete;

  /// One exchange; its time as the script measured it. Throws
  /// std::runtime_error when no reply came or the script is gone.
  std::chrono::steady_clock::duration Exchange();

  /// "pyserial 3.5, Python 3.11.2".
  const std::string& Versions() const { return versions_; }

 private:
  std::string ReadLine();
  void Stop() noexcept;

  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  pid_t child_ = -1;
  std::unique_ptr<std::FILE, FileCloser> to_child_;
  std::unique_ptr<std::FILE, FileCloser> from_child_;
  std::string versions_;
};

}  // namespace tolvek::bench
