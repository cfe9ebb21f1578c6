// The simulated box's command line. Every option that sets state or a mode
// is spelled as the control command it stands for, so both share one parser.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/simbox/box.h"

namespace tolvek::simbox {

struct TimelineEntry {
  std::chrono::milliseconds at{0};  ///< from start-up
  std::string command;
};

struct Options {
  BoxState start;
  FaultMode fault;
  std::uint32_t baud = 0;
  std::string link;  ///< symlink to keep pointing at the pty's slave
  std::string log;   ///< wire log file
  std::vector<TimelineEntry> timeline;
  bool exit_with_parent = false;
  bool help = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  ///< empty when the command line was good
};

ParsedOptions ParseOptions(const std::vector<std::string>& arguments);

/// What --help prints.
std::string UsageText();

}  // namespace tolvek::simbox
