/*
 * Builds the two-byte request, checking the range before the cast, which would turn 256 into 0.
 */
#include "link/box_link.h"
#include "link/error.h"

namespace tolvek::link {

Request::Request(Command command, std::int32_t parameter)
    : bytes_{static_cast<std::uint8_t>(command), 0}, size_(2) {
  if (parameter < 0 || parameter > 0xFF) RaiseInvalidArgument();
  bytes_[1] = static_cast<std::uint8_t>(parameter);
}

}  // namespace tolvek::link
