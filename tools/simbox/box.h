// The simulated box itself, free of any I/O: its state, how it splits the
// byte stream into requests, what it answers, and how a fault mode bends the
// answer. The event loop feeds it bytes and carries out what it returns.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tolvek::simbox {

using Bytes = std::vector<std::uint8_t>;

inline constexpr int kInputCount = 8;
inline constexpr int kAnalogCount = 4;
inline constexpr int kMotorCount = 4;

struct BoxState {
  std::uint8_t lamps = 0;
  std::uint8_t motors = 0;  ///< two bits per motor: 01 left, 10 right
  std::uint8_t inputs = 0;  ///< bit n-1 is input n
  std::array<std::uint8_t, kAnalogCount> analog{};

  bool operator==(const BoxState&) const = default;
};

/// `lamps=<dec> motors=<dec> inputs=<dec> analog=<a>,<b>,<c>,<d>`
std::string Describe(const BoxState& state);

/// True for the command bytes that take a parameter byte.
bool TakesParameter(std::uint8_t command);

/// True for the command bytes the box knows.
bool IsCommand(std::uint8_t command);

/// Carries out one whole request on `state`; the reply byte of the commands
/// that answer (0x0B, 0x28, 0x5A, 0x5B), nothing for the others.
std::optional<std::uint8_t> Apply(BoxState& state, std::span<const std::uint8_t> request);

/// Reassembles requests from bytes however the reads split them.
class RequestDecoder {
 public:
  struct Piece {
    bool is_request = false;  ///< else a byte that starts no request
    Bytes bytes;
  };

  /// The piece `byte` completes; nothing while a parameter is still due.
  std::optional<Piece> Feed(std::uint8_t byte);

  void Clear() noexcept { pending_.reset(); }

 private:
  std::optional<std::uint8_t> pending_;
};

enum class Fault { kNormal, kSilent, kSilentAfterProbe, kLate, kExtra, kGarbage, kHangUp };

/// One fault mode at a time; the pacing of the line (baud) is separate.
struct FaultMode {
  Fault fault = Fault::kNormal;
  std::chrono::milliseconds late{0};  ///< kLate: delay of every reply
  Bytes extra;                        ///< kExtra: sent after every reply
  unsigned hang_up_after = 0;         ///< kHangUp: requests before the line drops

  bool operator==(const FaultMode&) const = default;
};

/// What one byte from the client leads to.
struct Response {
  Bytes request;   ///< the request it completed, if any
  Bytes unparsed;  ///< or the byte that starts no request
  Bytes reply;     ///< bytes to send back; empty for none
  std::chrono::milliseconds delay{0};
  bool hang_up = false;  ///< drop the line once `reply` is out
};

class Box {
 public:
  explicit Box(BoxState start = {}) : start_(start), state_(start) {}

  /// Takes one byte from the line. Nothing while a request is incomplete.
  std::optional<Response> Accept(std::uint8_t byte);

  BoxState& state() noexcept { return state_; }
  const BoxState& state() const noexcept { return state_; }

  /// Switches the fault mode and restarts its counting of requests.
  void SetFault(FaultMode mode);
  const FaultMode& fault() const noexcept { return fault_; }

  /// True when the mode wants the line dropped before any further request.
  bool HangUpDue() const noexcept;

  /// Back to the start-up state, normal mode, no half-received request.
  void Reset();

 private:
  Response Answer(const Bytes& request);
  Bytes Garble(std::uint8_t reply);
  std::uint8_t Noise();

  BoxState start_;
  BoxState state_;
  FaultMode fault_;
  RequestDecoder decoder_;
  unsigned requests_in_mode_ = 0;
  bool probe_answered_ = false;
  std::uint32_t noise_ = 0x9E3779B9u;
};

}  // namespace tolvek::simbox
