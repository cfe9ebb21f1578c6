// The error triple every Tolvek operation raises: number, source, description.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvek {

/// Error numbers a client can meet.
enum ErrorNumber : std::int32_t {
  kInvalidArgument = 5,         ///< a parameter byte outside 0..255
  kSubscriptOutOfRange = 9,     ///< a lamp number outside 1..8
  kCommunicationProblem = 30001,  ///< "COM Problem" or "Ravix Problem"
  kNotOpen = 30002,             ///< "Kein Open"
};

/// Raised by every failing operation. `what()` is the description.
class Error : public std::runtime_error {
 public:
  Error(std::int32_t number, std::string source, std::string description);

  std::int32_t number() const noexcept { return number_; }
  const std::string& source() const noexcept { return source_; }
  const std::string& description() const noexcept { return description_; }

 private:
  std::int32_t number_;
  std::string source_;
  std::string description_;
};

/// Source of the errors raised by argument checks: library name, full stop,
/// class name, as automation clients expect for errors raised in a class.
inline constexpr std::string_view kClassSource = "Tolvek.TolvekRavix";

inline constexpr std::string_view kComProblem = "COM Problem";
inline constexpr std::string_view kRavixProblem = "Ravix Problem";
inline constexpr std::string_view kNotOpenText = "Kein Open";
inline constexpr std::string_view kInvalidArgumentText = "Invalid procedure call or argument";
inline constexpr std::string_view kSubscriptOutOfRangeText = "Subscript out of range";

[[noreturn]] void RaiseComProblem(std::string_view source);
[[noreturn]] void RaiseRavixProblem(std::string_view source);
[[noreturn]] void RaiseNotOpen(std::string_view source);
[[noreturn]] void RaiseInvalidArgument();
[[noreturn]] void RaiseSubscriptOutOfRange();

}  // namespace tolvek
