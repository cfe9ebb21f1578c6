/*
 * Turns each controller operation into a request to the box, sent through the port, while the host
 * supplies event pumping, the Escape key, ticks and sleep. Lamp, motor and input calls check that
 * the controller is open and then test for a stop before they send, and a stop switches all
 * outputs off instead. LampState is the local record of the lamp mask, so LampOuts answers without
 * asking the box, while MotorOuts has to ask. OpenInterface has to succeed before the guarded
 * operations can be used, and the waits are loops over the same pump and stop check.
 */
#include "controller/controller.h"

#include <array>

#include "controller/host.h"
#include "link/box_link.h"
#include "tolvek_version.h"

namespace tolvek {

using link::Command;
using link::Request;

namespace {

constexpr std::uint32_t kPollSleepMs = 12;

// kTrue is -1, so a plain conversion of true to 1 would not match the raw comparison in
// WaitForInput.
constexpr Boolean FromBool(bool value) { return value ? kTrue : kFalse; }

}  // namespace

// --- Core ----------------------------------------------------------------

TolvekRavix::TolvekRavix()
    : hooks_(std::make_unique<HostHooks>()),
      port_(link::MakeSerialPort()),
      host_(MakePlatformHost(*hooks_)) {
  for (int lamp = 1; lamp <= 8; ++lamp) LampBit[lamp] = 1 << (lamp - 1);
}

// hooks_ is declared before host_, so the platform host can refer to it from construction until
// its own destruction. It is created here as well because the hook setters write through it.
TolvekRavix::TolvekRavix(std::unique_ptr<link::Port> port, std::unique_ptr<Host> host)
    : hooks_(std::make_unique<HostHooks>()), port_(std::move(port)), host_(std::move(host)) {
  // Lamp 1 gets 1, lamp 2 gets 2 and lamp 8 gets 128; entry 0 stays 0.
  for (int lamp = 1; lamp <= 8; ++lamp) LampBit[lamp] = 1 << (lamp - 1);
}

TolvekRavix::~TolvekRavix() {
  try {
    CloseInterface();
  } catch (...) {
    // No caller left to tell, and a destructor must not throw; the port is
    // released below all the same.
  }
  // Also runs after a successful close and on a controller that was not opened, so the port must
  // accept such a Close.
  port_->Close();
}

std::string TolvekRavix::Version() const {
  return std::to_string(TOLVEK_VERSION_MAJOR) + "." + std::to_string(TOLVEK_VERSION_MINOR) + "." +
         std::to_string(TOLVEK_VERSION_REVISION);
}

#ifndef _WIN32
void TolvekRavix::SetMessagePump(std::function<void()> pump) { hooks_->pump = std::move(pump); }
void TolvekRavix::SetEscapeKeyHook(std::function<bool()> escape_key) {
  hooks_->escape_key = std::move(escape_key);
}
#endif

void TolvekRavix::RequireOpen(std::string_view source) const {
  if (!IsOpen) RaiseNotOpen(source);
}

void TolvekRavix::Send(const Request& request, std::string_view source) {
  if (!port_->Send(request.bytes())) RaiseRavixProblem(source);
}

// A silent box is not an error here: count is 0 and the zeroed buffer makes byte 0. Callers decide
// what that means.
TolvekRavix::Reply TolvekRavix::Exchange(const Request& request, std::string_view source) {
  Send(request, source);
  std::array<std::uint8_t, link::kReplyBufferSize> buffer{};
  const link::Received received = port_->Receive(std::span(buffer).first(link::kReplyLength));
  if (!received.ok) RaiseRavixProblem(source);
  return {received.count, buffer[0]};
}

// --- Connection and emergency stop ----------------------------------------

void TolvekRavix::OpenInterface(std::int32_t PortName) { OpenOn(link::DeviceForPort(PortName)); }

void TolvekRavix::OpenInterface(const std::string& device) { OpenOn(device); }

void TolvekRavix::OpenOn(const std::string& device) {
  constexpr std::string_view source = "Tolvek.OpenInterface";
  // Opening over an open port would lose the only handle to it.
  CloseInterface();

  if (!port_->Open(device)) RaiseComProblem(source);
  port_->SetUp();
  // Set before the probe, because CloseInterface does nothing while IsOpen is false and could not
  // release the port if the box stays silent.
  IsOpen = kTrue;

  Send(Request(Command::ReportInputs), source);
  std::array<std::uint8_t, link::kProbeBufferSize> probe_reply{};
  const link::Received received =
      port_->Receive(std::span(probe_reply).first(link::kProbeReplyLength));
  if (!received.ok) RaiseRavixProblem(source);
  // Any byte counts as an answer; its value is not examined.
  if (received.count == 0) {
    CloseInterface();
    RaiseRavixProblem(source);
  }

  NotHaltFlag = kFalse;
  LampState = 0;
  SendStartup();
  ClearLamps();
  ClearMotors();
}

void TolvekRavix::CloseInterface() {
  if (!IsOpen) return;
  // Both clears call RequireOpen, so they have to come before IsOpen is reset.
  ClearLamps();
  ClearMotors();
  port_->Close();
  IsOpen = kFalse;
}

// Has no stop check: CheckHalt calls this method itself, and a check here would recurse.
void TolvekRavix::ClearLamps() {
  constexpr std::string_view source = "Tolvek.ClearLamps";
  RequireOpen(source);
  Send(Request(Command::SetLamps, 0), source);
  LampState = 0;
}

void TolvekRavix::ClearMotors() {
  constexpr std::string_view source = "Tolvek.ClearMotors";
  RequireOpen(source);
  Send(Request(Command::SetMotors, 0), source);
}

// Only stores the flag. The outputs go off when the next operation or wait pass reaches CheckHalt.
void TolvekRavix::NotHalt(Boolean Wert) noexcept { NotHaltFlag = Wert; }

Boolean TolvekRavix::NotHalt() const noexcept { return NotHaltFlag; }

// Returns true once the outputs are off, and the caller must then give up its own work. Escape
// does not set NotHaltFlag, so it stops only the call that sees it, whereas the flag stops each
// checked call until it is released. Callers run RequireOpen first because the clears need an open
// port.
bool TolvekRavix::CheckHalt() {
  // The key is queried on every call, so a press since the last query is
  // consumed even while the flag alone would stop.
  const bool escape = host_->EscapePressed();
  if (!escape && NotHaltFlag == 0) return false;
  ClearLamps();
  ClearMotors();
  return true;
}

void TolvekRavix::SendStartup() {
  // A box that missed the start-up command still answers; nothing to report.
  (void)port_->Send(Request(Command::StartUp).bytes());
}

// --- Outputs --------------------------------------------------------------

void TolvekRavix::SetLamp(std::int32_t LampNr, std::int32_t OnOff) {
  constexpr std::string_view source = "Tolvek.SetLamp";
  // Pumping comes before the checks, so a handler that closes the controller or latches the stop
  // is noticed before anything is sent.
  host_->PumpMessages();
  RequireOpen(source);
  if (CheckHalt()) return;

  if (LampNr < 1 || LampNr > 8) RaiseSubscriptOutOfRange();
  // Clearing first makes every OnOff other than 1 mean off. With LampState 5 and lamp 2, OnOff 1
  // gives 7 and OnOff 0 leaves 5. The request carries the whole mask.
  LampState &= ~LampBit[LampNr];
  if (OnOff == 1) LampState |= LampBit[LampNr];
  Send(Request(Command::SetLamps, LampState), source);
}

void TolvekRavix::SetLamps(std::int32_t DigOut) {
  constexpr std::string_view source = "Tolvek.SetLamps";
  host_->PumpMessages();
  RequireOpen(source);
  if (CheckHalt()) return;

  Send(Request(Command::SetLamps, DigOut), source);
  LampState = DigOut;
}

std::int32_t TolvekRavix::LampOuts() const noexcept { return LampState; }

void TolvekRavix::SetMotor(std::int32_t MotorNr, std::int32_t Direction) {
  constexpr std::string_view source = "Tolvek.SetMotor";
  host_->PumpMessages();
  RequireOpen(source);
  if (CheckHalt()) return;

  Command command{};
  switch (Direction) {
    case rvxOff: command = Command::MotorStop; break;
    case rvxLeft: command = Command::MotorLeft; break;
    case rvxRight: command = Command::MotorRight; break;
    // Raises before anything is sent, so the empty initial command does not reach the box.
    default: RaiseRavixProblem(source);
  }
  Send(Request(command, MotorNr), source);
}

void TolvekRavix::SetMotors(std::int32_t MotorStatus) {
  constexpr std::string_view source = "Tolvek.SetMotors";
  RequireOpen(source);
  if (CheckHalt()) return;

  Send(Request(Command::SetMotors, MotorStatus), source);
}

void TolvekRavix::Reset() { Send(Request(Command::ResetBox, link::kResetParameter), "Tolvek.Reset"); }

// --- Inputs ---------------------------------------------------------------

Boolean TolvekRavix::GetInput(std::int32_t InputNr) {
  constexpr std::string_view source = "Tolvek.GetInput";
  host_->PumpMessages();
  RequireOpen(source);
  if (CheckHalt()) return kFalse;

  // Only a byte of exactly 1 counts as set; a missing reply leaves 0 and reads as kFalse.
  return FromBool(Exchange(Request(Command::ReportInput, InputNr), source).byte == 1);
}

std::int32_t TolvekRavix::GetInputs() {
  constexpr std::string_view source = "Tolvek.GetInputs";
  host_->PumpMessages();
  RequireOpen(source);
  if (CheckHalt()) return 0;

  const Reply reply = Exchange(Request(Command::ReportInputs), source);
  // NoReply lies above 255, so it cannot be confused with an input byte.
  return reply.count == 0 ? NoReply : reply.byte;
}

std::int32_t TolvekRavix::GetAnalog(std::int32_t AnalogNr) {
  constexpr std::string_view source = "Tolvek.GetAnalog";
  host_->PumpMessages();
  RequireOpen(source);
  if (CheckHalt()) return 0;

  const Reply reply = Exchange(Request(Command::ReportAnalog, AnalogNr), source);
  return reply.count == 0 ? NoReply : reply.byte;
}

// Without a stop check, the motor byte can still be read while the emergency stop is latched.
std::int32_t TolvekRavix::MotorOuts() {
  constexpr std::string_view source = "Tolvek.MotorOuts";
  RequireOpen(source);
  return Exchange(Request(Command::ReportMotors), source).byte;
}

// --- Waiting --------------------------------------------------------------

void TolvekRavix::Pause(std::int32_t mSek) {
  RequireOpen("Tolvek.Pause");
  const std::uint32_t start = host_->TickCount();
  for (;;) {
    host_->PumpMessages();
    if (CheckHalt()) return;
    host_->Sleep(kPollSleepMs);
    // Unsigned difference: a wrap of the counter during the pause does no
    // harm. Compared signed, so zero or negative mSek runs exactly one pass.
    const std::uint32_t elapsed = host_->TickCount() - start;
    // With sleeps of exactly 12 ms, Pause(40) sees 12, 24 and 36 and returns at 48.
    if (static_cast<std::int64_t>(elapsed) >= mSek) return;
  }
}

void TolvekRavix::WaitForInput(std::int32_t InputNr, Boolean OnOff) {
  RequireOpen("Tolvek.WaitForInput");
  for (;;) {
    if (CheckHalt()) return;
    host_->PumpMessages();
    host_->Sleep(kPollSleepMs);
    // GetInput yields only -1 or 0, so an OnOff of 1 would match neither and the wait would last
    // until a stop.
    if (GetInput(InputNr) == OnOff) return;
  }
}

Boolean TolvekRavix::Finish(std::int32_t InputNr) {
  host_->PumpMessages();
  RequireOpen("Tolvek.Finish");
  if (CheckHalt()) return kTrue;
  // Without an input number only the stop is tested, and no request is sent.
  if (InputNr <= 0) return kFalse;
  return GetInput(InputNr);
}

}  // namespace tolvek
