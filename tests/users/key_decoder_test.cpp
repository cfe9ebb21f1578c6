// ravix-term's key decoding: Escape alone stops, the sequences of cursor and
// function keys never pass for it, also when a read splits them.
#include "tools/ravix-term/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ravix_term {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> reads;
  std::string keys;
  bool interrupt;
};

TEST(KeyDecoder, DecodesReads) {
  const Case cases[] = {
      {"escape alone", {"\x1b"}, "\x1b", false},
      {"plain keys", {"1a "}, "1a ", false},
      {"escape between keys", {"1\x1b" "2"}, "1\x1b" "2", false},
      {"cursor up", {"\x1b[A"}, "", false},
      // A terminal writes a sequence whole: ESC ending a read is the key.
      {"ESC ending a read", {"\x1b", "[A"}, "\x1b[A", false},
      {"cursor up split inside", {"\x1b[", "A3"}, "3", false},
      {"function key with parameters", {"\x1b[15~x"}, "x", false},
      {"F1 in single-shift form", {"\x1bOP" "4"}, "4", false},
      {"Ctrl-C", {"5\x03"}, "5", true},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    std::string keys;
    bool interrupt = false;
    for (const std::string& read : c.reads) {
      const KeyDecoder::Keys decoded = decoder.Feed(read);
      keys += decoded.keys;
      interrupt = interrupt || decoded.interrupt;
    }
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_EQ(interrupt, c.interrupt) << c.name;
  }
}

}  // namespace
}  // namespace ravix_term
