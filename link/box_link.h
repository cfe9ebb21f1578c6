// The serial line to the Ravix box: its command set, the fixed line settings
// and time-outs, and the five operations every platform's port provides.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tolvek::link {

/// Request bytes of the box. Parameters, where a command takes one, follow
/// the command byte in the same write.
enum class Command : std::uint8_t {
  ResetBox = 0x02,      ///< + 0xFF; no reply
  SetMotors = 0x0A,     ///< + motor byte; no reply
  ReportMotors = 0x0B,  ///< reply: the motor byte
  MotorLeft = 0x0C,     ///< + motor number; no reply
  MotorRight = 0x0D,    ///< + motor number; no reply
  MotorStop = 0x0E,     ///< + motor number; no reply
  SetLamps = 0x14,      ///< + lamp mask; no reply
  ReportAnalog = 0x28,  ///< + analog number; reply: the reading
  StartUp = 0x2D,       ///< sent once after a successful presence probe
  ReportInputs = 0x5A,  ///< reply: the input byte; also the presence probe
  ReportInput = 0x5B,   ///< + input number; reply: 1 when set
};

inline constexpr std::uint8_t kResetParameter = 0xFF;

/// A request of one or two bytes, which always leaves in one write.
class Request {
 public:
  explicit constexpr Request(Command command) noexcept
      : bytes_{static_cast<std::uint8_t>(command), 0}, size_(1) {}

  /// Raises error 5 (invalid argument) when `parameter` is not a byte value:
  /// such a request is never built, so nothing can be written for it.
  Request(Command command, std::int32_t parameter);

  std::span<const std::uint8_t> bytes() const noexcept { return {bytes_.data(), size_}; }

 private:
  std::array<std::uint8_t, 2> bytes_;
  std::size_t size_;
};

/// Line settings: 9600 baud, 8 data bits, no parity, one stop bit.
inline constexpr std::uint32_t kBaudRate = 9600;

/// The five time-outs, in milliseconds, applied on every open.
struct Timeouts {
  std::uint32_t read_interval = 16;  ///< longest gap between two received bytes
  std::uint32_t read_total_per_byte = 4;
  std::uint32_t read_total_constant = 30;  ///< a read of n bytes ends by 4n + 30
  std::uint32_t write_total_per_byte = 1;
  std::uint32_t write_total_constant = 10;  ///< a write of n bytes ends by n + 10
};
inline constexpr Timeouts kTimeouts{};

/// Reply lengths and the receive buffers they are read into.
inline constexpr std::size_t kReplyLength = 1;
inline constexpr std::size_t kReplyBufferSize = 12;
inline constexpr std::size_t kProbeReplyLength = 12;
inline constexpr std::size_t kProbeBufferSize = 256;

/// Outcome of one receive call: whether the call succeeded and how many
/// bytes arrived before the time-outs ended it (0 is a success too).
struct Received {
  bool ok = false;
  std::size_t count = 0;
};

/// One serial port. Every transfer is a single blocking call bounded by the
/// time-outs; nothing is retried. While no port is open every transfer
/// fails at the platform call and reaches no other device or file.
class Port {
 public:
  virtual ~Port() = default;

  /// Opens `device` for reading and writing, unshared. False when the device
  /// is missing or held by any program; then no handle is kept.
  virtual bool Open(const std::string& device) = 0;

  /// Applies 9600 8N1 and the time-outs. Results are not examined: a port
  /// that refuses them shows only in the box's silence.
  virtual void SetUp() = 0;

  /// Discards bytes waiting in the receive buffer (a late reply to an earlier
  /// request), then writes `request` in one call. False when the call fails.
  virtual bool Send(std::span<const std::uint8_t> request) = 0;

  /// Reads up to `buffer.size()` bytes in one call, bounded by the read
  /// time-outs.
  virtual Received Receive(std::span<std::uint8_t> buffer) = 0;

  /// Releases the port; afterwards the port holds no usable handle.
  virtual void Close() = 0;
};

/// The platform's serial port.
std::unique_ptr<Port> MakeSerialPort();

/// The platform's device name for port number `port_number` (COM<n>); any
/// number gives a name, which simply fails to open when there is no such port.
std::string DeviceForPort(std::int32_t port_number);

}  // namespace tolvek::link
