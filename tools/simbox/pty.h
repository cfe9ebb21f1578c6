// The box's end of the line: a pseudo-terminal in raw mode.
#pragma once

#include <string>

#include "tools/simbox/unique_fd.h"

namespace tolvek::simbox {

class Pty {
 public:
  /// A new pseudo-terminal; throws std::system_error when the system has none
  /// to give. With a `link`, that path is (re)pointed at the slave.
  static Pty Open(const std::string& link);

  int master() const noexcept { return master_.get(); }
  const std::string& slave_path() const noexcept { return slave_path_; }
  bool hung_up() const noexcept { return !master_; }

  /// Drops the line: the client's end then reads a hang-up and writes fail.
  void HangUp() noexcept;

 private:
  UniqueFd master_;
  UniqueFd slave_;  // held so the line stays up while no client has it open
  std::string slave_path_;
};

/// Points `link` at `target`, replacing whatever was there in one step.
void Relink(const std::string& link, const std::string& target);

}  // namespace tolvek::simbox
