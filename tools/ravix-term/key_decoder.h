// Turns the bytes a terminal sends into the keys ravix-term acts on.
#pragma once

#include <string>
#include <string_view>

namespace ravix_term {

/// A lone ESC byte is the Escape key; ESC followed by '[' or 'O' starts the
/// sequence a cursor or function key sends, which is dropped whole (also
/// when it is split across reads). Ctrl-C (0x03) is reported separately.
class KeyDecoder {
 public:
  struct Keys {
    std::string keys;
    bool interrupt = false;
  };

  /// Decodes one read's worth of bytes. An ESC at the very end of a read is
  /// the Escape key: a terminal sends a sequence in a single write.
  Keys Feed(std::string_view bytes);

 private:
  enum class State { Plain, AfterEscape, ControlSequence, SingleShift };
  void Plain(char byte, Keys& out);
  State state_ = State::Plain;
};

}  // namespace ravix_term
