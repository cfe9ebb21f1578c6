// A controller on a scripted port and injected host services, and the
// checks the controller's unit tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/controller.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_port.h"

namespace tolvek::testing {

using Writes = std::vector<Bytes>;

inline const Bytes kProbe{0x5A};
inline const Bytes kStartUp{0x2D};
inline const Bytes kLampsOff{0x14, 0x00};
inline const Bytes kMotorsOff{0x0A, 0x00};

class ControllerTest : public ::testing::Test {
 protected:
  ControllerTest() {
    ravix.emplace(std::make_unique<FakePort>(line), std::make_unique<FakeHost>(desk));
  }

  TolvekRavix& box() { return *ravix; }

  /// Opens on a box that answers the probe, then forgets the opening's
  /// writes, pumps and key queries.
  void OpenBox() {
    line->AnswerOnce(kProbe, {0x00});
    box().OpenInterface(COM1);
    line->ClearWrites();
    desk->pumps = 0;
    desk->key_queries = 0;
  }

  std::shared_ptr<FakeLine> line = std::make_shared<FakeLine>();
  std::shared_ptr<FakeDesk> desk = std::make_shared<FakeDesk>();
  std::optional<TolvekRavix> ravix;
};

/// Runs `call` and checks that it raises exactly this error triple.
inline ::testing::AssertionResult Raises(const std::function<void()>& call, std::int32_t number,
                                         std::string_view source, std::string_view description) {
  try {
    call();
  } catch (const Error& error) {
    if (error.number() == number && error.source() == source &&
        error.description() == description) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "raised " << error.number() << " \"" << error.source()
                                         << "\" \"" << error.description() << "\"";
  }
  return ::testing::AssertionFailure() << "raised nothing";
}

inline ::testing::AssertionResult RaisesNotOpen(const std::function<void()>& call,
                                                std::string_view source) {
  return Raises(call, 30002, source, "Kein Open");
}

inline ::testing::AssertionResult RaisesComProblem(const std::function<void()>& call) {
  return Raises(call, 30001, "Tolvek.OpenInterface", "COM Problem");
}

inline ::testing::AssertionResult RaisesRavixProblem(const std::function<void()>& call,
                                                     std::string_view source) {
  return Raises(call, 30001, source, "Ravix Problem");
}

}  // namespace tolvek::testing
