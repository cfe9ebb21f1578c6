#include "tests/support/fake_host.h"

namespace tolvek::testing {

void FakeHost::PumpMessages() {
  const int pump = ++desk_->pumps;
  // A copy: the handler may replace itself, which must not destroy the
  // function while it runs.
  if (auto handler = desk_->on_pump) handler(pump);
}

bool FakeHost::EscapePressed() {
  ++desk_->key_queries;
  if (desk_->presses_pending > 0) {
    --desk_->presses_pending;
    return true;
  }
  return desk_->escape_held;
}

void FakeHost::Sleep(std::uint32_t milliseconds) {
  desk_->sleeps.push_back(milliseconds);
  desk_->now += milliseconds;
}

}  // namespace tolvek::testing
