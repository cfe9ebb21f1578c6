/*
 * Simulates the box one byte at a time: the decoder gathers bytes into whole requests, each
 * request is carried out on the state, and the fault mode then decides what becomes of the reply.
 * Because the state changes before the fault is looked at, a silent or garbling box still switches
 * its lamps and motors. Nothing here sends or waits; delays and hang-ups are only noted in the
 * response for the caller to act on. The count of requests and the probe flag belong to the
 * current fault mode and start afresh whenever a mode is set.
 */
#include "tools/simbox/box.h"

#include <cstdio>

namespace tolvek::simbox {

namespace {

constexpr std::uint8_t kResetBox = 0x02;
constexpr std::uint8_t kSetMotors = 0x0A;
constexpr std::uint8_t kReportMotors = 0x0B;
constexpr std::uint8_t kMotorLeft = 0x0C;
constexpr std::uint8_t kMotorRight = 0x0D;
constexpr std::uint8_t kMotorStop = 0x0E;
constexpr std::uint8_t kSetLamps = 0x14;
constexpr std::uint8_t kReportAnalog = 0x28;
constexpr std::uint8_t kStartUp = 0x2D;
constexpr std::uint8_t kReportInputs = 0x5A;
constexpr std::uint8_t kReportInput = 0x5B;

constexpr std::uint8_t kLeftBits = 0b01;
constexpr std::uint8_t kRightBits = 0b10;

// Two bits per motor, motor n at bits 2(n-1) and 2(n-1)+1. Numbers outside
// 1..4 leave the motors as they are.
void SetMotor(BoxState& state, int motor, std::uint8_t bits) {
  if (motor < 1 || motor > kMotorCount) return;
  const int shift = 2 * (motor - 1);
  // Clears both bits of the motor before setting the new ones, so left and right are never mixed.
  // Motor 2 has shift 2 and mask 0b1100: turning it right takes 0b00000011 to 0b00001011.
  const auto mask = static_cast<std::uint8_t>(0b11 << shift);
  state.motors = static_cast<std::uint8_t>((state.motors & ~mask) | (bits << shift));
}

std::uint8_t InputBit(const BoxState& state, int input) {
  if (input < 1 || input > kInputCount) return 0;
  return static_cast<std::uint8_t>((state.inputs >> (input - 1)) & 1);
}

std::uint8_t Analog(const BoxState& state, int number) {
  if (number < 1 || number > kAnalogCount) return 0;
  return state.analog[static_cast<std::size_t>(number - 1)];
}

}  // namespace

std::string Describe(const BoxState& state) {
  char text[96];
  // Every field is a byte, so the longest text is 54 characters and fits the buffer.
  std::snprintf(text, sizeof text, "lamps=%u motors=%u inputs=%u analog=%u,%u,%u,%u", state.lamps,
                state.motors, state.inputs, state.analog[0], state.analog[1], state.analog[2],
                state.analog[3]);
  return text;
}

bool TakesParameter(std::uint8_t command) {
  // The decoder relies on this list to know a request's length: a two-byte command left out of it
  // would be cut short, and its parameter would be read as the next command.
  switch (command) {
    case kResetBox:
    case kSetMotors:
    case kMotorLeft:
    case kMotorRight:
    case kMotorStop:
    case kSetLamps:
    case kReportAnalog:
    case kReportInput:
      return true;
    default:
      return false;
  }
}

bool IsCommand(std::uint8_t command) {
  return TakesParameter(command) || command == kReportMotors || command == kStartUp ||
         command == kReportInputs;
}

std::optional<std::uint8_t> Apply(BoxState& state, std::span<const std::uint8_t> request) {
  // The request must hold at least the command byte; a missing parameter counts as 0.
  const std::uint8_t command = request[0];
  const std::uint8_t parameter = request.size() > 1 ? request[1] : 0;
  switch (command) {
    case kResetBox:
      // What a reset does inside the box is the box's business; switching
      // the outputs off is what a client can observe and rely on least.
      if (parameter == 0xFF) state.lamps = state.motors = 0;
      return std::nullopt;
    case kSetMotors: state.motors = parameter; return std::nullopt;
    case kReportMotors: return state.motors;
    case kMotorLeft: SetMotor(state, parameter, kLeftBits); return std::nullopt;
    case kMotorRight: SetMotor(state, parameter, kRightBits); return std::nullopt;
    case kMotorStop: SetMotor(state, parameter, 0); return std::nullopt;
    case kSetLamps: state.lamps = parameter; return std::nullopt;
    case kReportAnalog: return Analog(state, parameter);
    case kReportInputs: return state.inputs;
    case kReportInput: return InputBit(state, parameter);
    default: return std::nullopt;  // the start-up command and unknown bytes
  }
}

std::optional<RequestDecoder::Piece> RequestDecoder::Feed(std::uint8_t byte) {
  // Looked at before anything else, because a parameter may have the value of a command: in 14 5A
  // the second byte is a lamp mask, not an input query.
  if (pending_) {
    Piece piece{true, {*pending_, byte}};
    pending_.reset();
    return piece;
  }
  if (!IsCommand(byte)) return Piece{false, {byte}};
  if (TakesParameter(byte)) {
    pending_ = byte;
    return std::nullopt;
  }
  return Piece{true, {byte}};
}

std::optional<Response> Box::Accept(std::uint8_t byte) {
  auto piece = decoder_.Feed(byte);
  if (!piece) return std::nullopt;
  // A byte that starts no request bypasses Answer, so it neither counts towards a hang-up nor
  // meets a fault.
  if (!piece->is_request) return Response{{}, std::move(piece->bytes), {}, {}, false};
  return Answer(piece->bytes);
}

Response Box::Answer(const Bytes& request) {
  Response response{request, {}, {}, {}, false};
  const auto reply = Apply(state_, request);
  ++requests_in_mode_;
  const bool probe = request[0] == kReportInputs;
  switch (fault_.fault) {
    case Fault::kNormal: break;
    case Fault::kSilent: return response;
    case Fault::kSilentAfterProbe:
      if (probe_answered_) return response;
      // Requests ahead of the probe are answered as usual. The probe itself still gets its reply,
      // and from the next request on the check above keeps the box silent.
      probe_answered_ = probe;
      break;
    case Fault::kLate: response.delay = fault_.late; break;
    case Fault::kExtra:
      // Commands that have no reply get no extra bytes either.
      if (reply) {
        response.reply.push_back(*reply);
        response.reply.insert(response.reply.end(), fault_.extra.begin(), fault_.extra.end());
      }
      return response;
    case Fault::kGarbage:
      if (reply) response.reply = Garble(*reply);
      return response;
    // The count already includes this request: with a limit of 2, the second request is still
    // answered and then drops the line.
    case Fault::kHangUp: response.hang_up = requests_in_mode_ >= fault_.hang_up_after; break;
  }
  if (reply) response.reply.push_back(*reply);
  return response;
}

// A byte other than the right one, then one to three bytes of junk.
Bytes Box::Garble(std::uint8_t reply) {
  // The lowest bit of the mask is always set, so the result cannot equal the right reply: 0x01
  // with noise 0x40 gives 0x01 ^ 0x41 = 0x40.
  Bytes bytes{static_cast<std::uint8_t>(reply ^ (Noise() | 1u))};
  const int junk = 1 + Noise() % 3;
  for (int i = 0; i < junk; ++i) bytes.push_back(Noise());
  return bytes;
}

// xorshift32: random-looking, and the same run after run.
std::uint8_t Box::Noise() {
  // The state must never be zero, or it would stay zero; from a nonzero start these steps cannot
  // reach it.
  noise_ ^= noise_ << 13;
  noise_ ^= noise_ >> 17;
  noise_ ^= noise_ << 5;
  return static_cast<std::uint8_t>(noise_ >> 24);
}

void Box::SetFault(FaultMode mode) {
  fault_ = std::move(mode);
  // Setting the same mode again also restarts it, so a box gone silent after its probe answers
  // once more.
  requests_in_mode_ = 0;
  probe_answered_ = false;
}

bool Box::HangUpDue() const noexcept {
  // With a limit of 0 this holds before the first request has come in.
  return fault_.fault == Fault::kHangUp && requests_in_mode_ >= fault_.hang_up_after;
}

void Box::Reset() {
  state_ = start_;
  SetFault({});
  // Otherwise the first byte after the reset could be taken as the parameter of an old command.
  // The noise sequence is not rewound.
  decoder_.Clear();
}

}  // namespace tolvek::simbox
