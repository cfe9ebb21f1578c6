// The live view: inputs, analog values and outputs, redrawn a few times a
// second until Escape or Ctrl-C, which switch everything off.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

#include "controller/controller.h"
#include "tools/ravix-term/console.h"
#include "tools/ravix-term/keys.h"

namespace ravix_term {

/// One reading of the box, as the view shows it.
struct Snapshot {
  std::array<bool, 8> inputs{};       ///< input 1..8 as GetInput reads it
  std::int32_t input_byte = 0;        ///< GetInputs, or NoReply
  std::array<std::int32_t, 4> analog{};  ///< GetAnalog 1..4, or NoReply
  std::int32_t lamps = 0;             ///< LampOuts: the mask last set
  std::int32_t motors = 0;            ///< MotorOuts: the box's motor byte
};

/// The frame for `snapshot`, lines ending in "\n".
std::string RenderFrame(const Snapshot& snapshot, const std::string& where);

class Watch {
 public:
  Watch(tolvek::TolvekRavix& ravix, Console& console, Keys& keys, std::ostream& out,
        std::string where)
      : ravix_(ravix), console_(console), keys_(keys), out_(out), where_(std::move(where)) {}

  /// Runs until Escape, Ctrl-C or 'q'; the outputs are off when it returns.
  void Run();

 private:
  Snapshot Read();
  void Obey(char key);
  void WaitForNextFrame();

  tolvek::TolvekRavix& ravix_;
  Console& console_;
  Keys& keys_;
  std::ostream& out_;
  std::string where_;
  std::array<std::int32_t, 4> directions_{};  // what the keys last asked of motors 1..4
  bool quit_ = false;
};

}  // namespace ravix_term
