/*
 * Plays a serial line from a script: Send records the request and looks up its reply at once, and
 * Receive hands that reply out from the front. Script and record live in the shared FakeLine,
 * while the unread reply belongs to the port and is dropped by a successful Open, by Send and by
 * Close.
 */
#include "tests/support/fake_port.h"

#include <algorithm>

namespace tolvek::testing {

bool FakePort::Open(const std::string& device) {
  if (line_->fail_open) return false;
  if (line_->open) ++line_->lost_handles;
  line_->open = true;
  line_->opened.push_back(device);
  pending_.clear();
  return true;
}

void FakePort::SetUp() { ++line_->setups; }

bool FakePort::Send(std::span<const std::uint8_t> request) {
  const Bytes bytes(request.begin(), request.end());
  // A real port discards a late reply before each write; so does this one.
  pending_.clear();
  if (!line_->open || line_->fail_every_send || line_->failing_sends.contains(bytes)) {
    line_->failed_writes.push_back(bytes);
    return false;
  }
  line_->writes.push_back(bytes);
  pending_ = ReplyTo(bytes);
  return true;
}

link::Received FakePort::Receive(std::span<std::uint8_t> buffer) {
  line_->receive_sizes.push_back(buffer.size());
  if (!line_->open || line_->fail_receive) return {false, 0};
  // A 3-byte reply read through a 2-byte buffer gives 2 bytes, then 1, then 0, each time with
  // true.
  const std::size_t count = std::min(buffer.size(), pending_.size());
  std::copy_n(pending_.begin(), count, buffer.begin());
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
  return {true, count};
}

void FakePort::Close() {
  if (line_->open) ++line_->closes;
  line_->open = false;
  pending_.clear();
}

Bytes FakePort::ReplyTo(const Bytes& request) {
  // A used-up queue stays in the map, so it must be tested for empty before front(); the standing
  // answer then takes over.
  if (auto queued = line_->queued.find(request);
      queued != line_->queued.end() && !queued->second.empty()) {
    Bytes reply = queued->second.front();
    queued->second.pop_front();
    return reply;
  }
  if (auto answer = line_->answers.find(request); answer != line_->answers.end()) {
    return answer->second;
  }
  return line_->default_reply;
}

}  // namespace tolvek::testing
