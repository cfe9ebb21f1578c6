// The simulated box's event loop: one ppoll() over the pty's master, the
// control channel's listening socket and clients, and a signal descriptor,
// with a timer queue for the timeline and late replies, and the line's two
// directions as paced queues.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/simbox/box.h"
#include "tools/simbox/control.h"
#include "tools/simbox/options.h"
#include "tools/simbox/paced_line.h"
#include "tools/simbox/pty.h"
#include "tools/simbox/unique_fd.h"

namespace tolvek::simbox {

class SimLoop {
 public:
  /// Opens the pty, the wire log and the control channel; throws
  /// std::system_error when one of them cannot be had. `signals` is a
  /// descriptor that turns readable when the box is asked to stop.
  SimLoop(Options options, UniqueFd signals);
  ~SimLoop();
  SimLoop(const SimLoop&) = delete;
  SimLoop& operator=(const SimLoop&) = delete;

  const std::string& slave_path() const noexcept { return pty_.slave_path(); }
  std::uint16_t control_port() const noexcept { return control_port_; }

  /// Serves until a stop signal arrives.
  void Run();

 private:
  using Clock = std::chrono::steady_clock;
  using Action = std::function<void()>;

  struct Client {
    UniqueFd fd;
    std::string pending;  // received text not yet ending in a newline
  };

  struct Result {
    std::vector<std::string> lines;
    std::string error;
  };

  // One byte of a reply on its way out, or (without a byte) the end of a
  // reply after which the line drops.
  struct Outgoing {
    std::optional<std::uint8_t> byte;
    Bytes logged;  // the whole reply, with its first byte: logged as it starts
    bool hang_up = false;
  };

  void OpenControlChannel();
  void Schedule(Clock::time_point when, Action action);
  void ScheduleOnLine(Clock::time_point when, Action action);
  void RunDueTimers();
  std::optional<Clock::time_point> NextWakeUp() const;
  void Wait(std::vector<pollfd>& watched);

  void ReadLine();
  void SettleLine();
  void DeliverInbound();
  void DeliverOutbound();
  void TakeByte(std::uint8_t byte, Clock::time_point at);
  void Reply(Bytes bytes, Clock::time_point at, std::chrono::milliseconds delay, bool hang_up);
  void Transmit(const Bytes& bytes, Clock::time_point at, bool hang_up);
  void WriteToLine(std::span<const std::uint8_t> bytes);
  void SetBaud(std::uint32_t baud);
  void ClearLine();
  void HangUp();
  void RecreateLine();

  void AcceptClient();
  bool ServeClient(Client& client);  // false once the client has gone
  std::string Answer(const std::string& line);
  Result Execute(const ControlCommand& command);
  void RunLater(const std::string& line);

  void Log(char direction, std::span<const std::uint8_t> bytes);

  Options options_;
  Box box_;
  Pty pty_;
  UniqueFd signals_;
  UniqueFd listener_;
  std::uint16_t control_port_ = 0;
  std::vector<std::unique_ptr<Client>> clients_;
  std::multimap<Clock::time_point, Action> timers_;
  std::vector<std::string> wire_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> log_{nullptr, &std::fclose};
  Clock::time_point start_;
  PacedLine<std::uint8_t> inbound_;  // from the client to the box
  PacedLine<Outgoing> outbound_;     // and back
  unsigned line_generation_ = 0;     // bumps when the pty is replaced
  bool stopping_ = false;
};

}  // namespace tolvek::simbox
