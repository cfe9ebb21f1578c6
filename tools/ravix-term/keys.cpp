/*
 * Drains the console into a buffer of waiting keys and a stop flag that, once set, stays set.
 */
#include "tools/ravix-term/keys.h"

namespace ravix_term {

void Keys::Poll() {
  for (const char key : console_.PendingKeys()) {
    if (key == kEscapeKey) {
      stop_ = true;
    } else {
      waiting_ += key;
    }
  }
  if (console_.Interrupted()) stop_ = true;
}

std::string Keys::Take() {
  std::string keys;
  keys.swap(waiting_);
  return keys;
}

}  // namespace ravix_term
