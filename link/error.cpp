/*
 * Builds and throws the error triple: each public function fixes the number and text for one kind
 * of failure, and the private Raise copies the views into strings the exception owns.
 */
#include "link/error.h"

#include <utility>

namespace tolvek {

// The base class is initialised first and copies `description`, so moving it into the member
// afterwards is sound.
Error::Error(std::int32_t number, std::string source, std::string description)
    : std::runtime_error(description),
      number_(number),
      source_(std::move(source)),
      description_(std::move(description)) {}

namespace {

[[noreturn]] void Raise(std::int32_t number, std::string_view source, std::string_view text) {
  throw Error(number, std::string(source), std::string(text));
}

}  // namespace

void RaiseComProblem(std::string_view source) { Raise(kCommunicationProblem, source, kComProblem); }
void RaiseRavixProblem(std::string_view source) { Raise(kCommunicationProblem, source, kRavixProblem); }
void RaiseNotOpen(std::string_view source) { Raise(kNotOpen, source, kNotOpenText); }
void RaiseInvalidArgument() { Raise(kInvalidArgument, kClassSource, kInvalidArgumentText); }
void RaiseSubscriptOutOfRange() { Raise(kSubscriptOutOfRange, kClassSource, kSubscriptOutOfRangeText); }

}  // namespace tolvek
