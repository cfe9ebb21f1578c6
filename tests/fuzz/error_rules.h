// The error triples an operation may raise: its own, and those of the
// operations it runs inside itself (ClearLamps and ClearMotors through the
// stop check or the close, GetInput through the waits).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "link/error.h"

namespace tolvek::fuzzing {

enum class Operation {
  OpenInterface, CloseInterface, ClearLamps, ClearMotors, SetLamp, SetLamps, SetMotor,
  SetMotors, Reset, GetInput, GetInputs, GetAnalog, MotorOuts, Pause, WaitForInput, Finish,
};

/// Empty when `error` is one that `operation` may raise, else what is wrong.
std::string JudgeError(Operation operation, const Error& error);

}  // namespace tolvek::fuzzing
