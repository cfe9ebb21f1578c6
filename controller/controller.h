// TolvekRavix: a Ravix controller box on a serial line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "link/error.h"

namespace tolvek {

namespace link {
class Port;
class Request;
}  // namespace link
class Host;
struct HostHooks;

/// Automation boolean: 16 bits, true is -1 (all bits set), false is 0.
using Boolean = std::int16_t;
inline constexpr Boolean kTrue = -1;
inline constexpr Boolean kFalse = 0;

/// What GetInputs and GetAnalog return when the box sent no byte.
inline constexpr std::int32_t NoReply = 131071;

enum rvxPort : std::int32_t { COM1 = 1, COM2 = 2, COM3 = 3, COM4 = 4 };
enum rvxDir : std::int32_t {
  rvxLeft = 1, rvxRight = 2, rvxLinks = 1, rvxRechts = 2,
  rvxOff = 0, rvxOn = 1, rvxAus = 0, rvxEin = 1,
};
enum rvxDigIn : std::int32_t {
  rvxS0 = 1, rvxS1 = 2, rvxS2 = 3, rvxS3 = 4, rvxS4 = 5, rvxS5 = 6, rvxS6 = 7, rvxS7 = 8,
};
enum rvxDigOut : std::int32_t {
  rvxL0 = 1, rvxL1 = 2, rvxL2 = 3, rvxL3 = 4, rvxL4 = 5, rvxL5 = 6, rvxL6 = 7, rvxL7 = 8,
};
enum rvxAnalog : std::int32_t { rvxAA = 1, rvxAB = 2, rvxAC = 3, rvxAD = 4 };
enum rvxMotor : std::int32_t { rvxMA = 1, rvxMB = 2, rvxMC = 3, rvxMD = 4 };

/// One Ravix box. Every operation runs on the calling thread and raises
/// tolvek::Error on failure. Operations that pump messages may be re-entered
/// from the client's event handlers (see SetMessagePump).
class TolvekRavix {
 public:
  /// A closed controller on the platform's serial port and services.
  TolvekRavix();
  /// A closed controller on the given port and services (tests, embedders).
  TolvekRavix(std::unique_ptr<link::Port> port, std::unique_ptr<Host> host);
  /// Closes the controller if open; an error on the way is dropped, the
  /// port is released all the same.
  ~TolvekRavix();

  TolvekRavix(const TolvekRavix&) = delete;
  TolvekRavix& operator=(const TolvekRavix&) = delete;

  // Connection and emergency stop.

  /// Opens COM<PortName>, probes for the box, sends the start-up command and
  /// switches all outputs off. An open controller is closed first.
  /// 30001 "COM Problem": the port is missing or held; 30001 "Ravix Problem":
  /// no box answers.
  void OpenInterface(std::int32_t PortName);
  /// The same sequence on an explicit device, such as /dev/ttyUSB0.
  void OpenInterface(const std::string& device);
  /// Switches all outputs off and releases the port; nothing when closed.
  void CloseInterface();
  void ClearLamps();
  void ClearMotors();
  /// Latches (non-zero) or releases (0) the emergency stop.
  void NotHalt(Boolean Wert) noexcept;
  Boolean NotHalt() const noexcept;

  // Outputs.

  /// Lamp 1..8 (error 9 otherwise); only OnOff 1 switches it on.
  void SetLamp(std::int32_t LampNr, std::int32_t OnOff);
  void SetLamps(std::int32_t DigOut);
  /// The lamp mask last set, 0..255.
  std::int32_t LampOuts() const noexcept;
  /// Direction 0 stop, 1 left, 2 right (30001 "Ravix Problem" otherwise).
  void SetMotor(std::int32_t MotorNr, std::int32_t Direction);
  void SetMotors(std::int32_t MotorStatus);
  /// Resets the box; no guard, no stop check.
  void Reset();

  // Inputs.

  Boolean GetInput(std::int32_t InputNr);
  /// The input byte, or NoReply.
  std::int32_t GetInputs();
  /// The reading 0..255, or NoReply.
  std::int32_t GetAnalog(std::int32_t AnalogNr);
  /// The box's motor byte; 0 when it does not answer.
  std::int32_t MotorOuts();

  // Waiting.

  /// Waits at least mSek milliseconds, pumping, until a stop.
  void Pause(std::int32_t mSek);
  /// Waits until input InputNr reads OnOff (raw 16-bit compare) or a stop.
  void WaitForInput(std::int32_t InputNr, Boolean OnOff = kTrue);
  /// True on a stop, or when input InputNr (> 0) is set.
  Boolean Finish(std::int32_t InputNr = 0);

  /// "1.0.5": major, minor and revision of the library's version.
  std::string Version() const;

#ifndef _WIN32
  /// The host's "process pending events" call, run at every pump step.
  void SetMessagePump(std::function<void()> pump);
  /// The host's own Escape state, used in place of the X11 keyboard.
  void SetEscapeKeyHook(std::function<bool()> escape_key);
#endif

 private:
  struct Reply {
    std::size_t count;
    std::uint8_t byte;  // the first byte of a fresh buffer: 0 when none came
  };

  void OpenOn(const std::string& device);
  void RequireOpen(std::string_view source) const;
  bool CheckHalt();
  void SendStartup();
  void Send(const link::Request& request, std::string_view source);
  Reply Exchange(const link::Request& request, std::string_view source);

  Boolean NotHaltFlag = kFalse;
  Boolean IsOpen = kFalse;
  std::int32_t LampState = 0;
  std::int32_t LampBit[9] = {};  // indexed 1..8

  std::unique_ptr<HostHooks> hooks_;
  std::unique_ptr<link::Port> port_;
  std::unique_ptr<Host> host_;
};

}  // namespace tolvek
