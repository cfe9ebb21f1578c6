// A scripted serial port for the controller's unit tests: it records every
// write and answers reads from replies the test gives per request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "link/box_link.h"

namespace tolvek::testing {

using Bytes = std::vector<std::uint8_t>;

/// The test's end of the line. Shared between the test and the FakePort, so
/// what happened stays readable after the controller and its port are gone.
struct FakeLine {
  // --- Script -----------------------------------------------------------

  /// The standing reply to `request`; an empty reply is a silent box.
  void Answer(const Bytes& request, const Bytes& reply) { answers[request] = reply; }
  /// Replies used once each, in order, before the standing one.
  void AnswerOnce(const Bytes& request, const Bytes& reply) { queued[request].push_back(reply); }

  std::map<Bytes, Bytes> answers;
  std::map<Bytes, std::deque<Bytes>> queued;
  Bytes default_reply;  ///< for requests without a reply of their own: none

  bool fail_open = false;
  bool fail_every_send = false;
  std::set<Bytes> failing_sends;  ///< requests whose write call fails
  bool fail_receive = false;

  // --- Record -----------------------------------------------------------

  std::vector<std::string> opened;   ///< devices of every successful Open
  std::vector<Bytes> writes;         ///< every Send call that succeeded, one entry each
  std::vector<Bytes> failed_writes;  ///< every Send call that failed
  std::vector<std::size_t> receive_sizes;  ///< buffer size of every Receive
  int setups = 0;
  int closes = 0;         ///< Close calls that released an open port
  int lost_handles = 0;   ///< Opens over a port still open: its handle is lost
  bool open = false;

  /// Forgets what was written, keeps the script.
  void ClearWrites() {
    writes.clear();
    failed_writes.clear();
    receive_sizes.clear();
  }
};

/// A link::Port over a FakeLine. Like a real port, every transfer fails
/// while it is not open.
class FakePort final : public link::Port {
 public:
  explicit FakePort(std::shared_ptr<FakeLine> line) : line_(std::move(line)) {}

  bool Open(const std::string& device) override;
  void SetUp() override;
  bool Send(std::span<const std::uint8_t> request) override;
  link::Received Receive(std::span<std::uint8_t> buffer) override;
  void Close() override;

 private:
  Bytes ReplyTo(const Bytes& request);

  std::shared_ptr<FakeLine> line_;
  Bytes pending_;  // the reply to the last request, until read
};

}  // namespace tolvek::testing
