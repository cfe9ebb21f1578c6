/*
 * Decides whether an error caught from a controller operation is one that this operation may
 * raise. JudgeError looks up the operation's row in a fixed table and tests number, source and
 * text together, so a right number with a foreign source or text is refused. The result is empty
 * for an allowed error, otherwise a message with the operation and the triple. The table is built
 * on first use and nothing else is kept between calls.
 */
#include "tests/fuzz/error_rules.h"

#include <algorithm>

namespace tolvek::fuzzing {
namespace {

struct Rule {
  Operation operation;
  std::string_view source;                // "Tolvek." + the operation's name
  std::vector<std::string_view> inner;    // operations it runs in full
  bool guarded;                           // raises "Kein Open" of its own
  bool pumps;                             // a handler may close it mid-way
  bool takes_byte_argument;               // error 5 possible
};

constexpr std::string_view kLamps = "Tolvek.ClearLamps";
constexpr std::string_view kMotors = "Tolvek.ClearMotors";
constexpr std::string_view kInput = "Tolvek.GetInput";

const std::vector<Rule>& Rules() {
  static const std::vector<Rule> rules = {
      {Operation::OpenInterface, "Tolvek.OpenInterface", {kLamps, kMotors}, false, false, false},
      {Operation::CloseInterface, "", {kLamps, kMotors}, false, false, false},
      {Operation::ClearLamps, kLamps, {}, true, false, false},
      {Operation::ClearMotors, kMotors, {}, true, false, false},
      // SetLamp sends its own record, never a client's number: no error 5.
      {Operation::SetLamp, "Tolvek.SetLamp", {kLamps, kMotors}, true, true, false},
      {Operation::SetLamps, "Tolvek.SetLamps", {kLamps, kMotors}, true, true, true},
      {Operation::SetMotor, "Tolvek.SetMotor", {kLamps, kMotors}, true, true, true},
      {Operation::SetMotors, "Tolvek.SetMotors", {kLamps, kMotors}, true, false, true},
      {Operation::Reset, "Tolvek.Reset", {}, false, false, false},
      {Operation::GetInput, kInput, {kLamps, kMotors}, true, true, true},
      {Operation::GetInputs, "Tolvek.GetInputs", {kLamps, kMotors}, true, true, false},
      {Operation::GetAnalog, "Tolvek.GetAnalog", {kLamps, kMotors}, true, true, true},
      {Operation::MotorOuts, "Tolvek.MotorOuts", {}, true, false, false},
      {Operation::Pause, "Tolvek.Pause", {kLamps, kMotors}, true, true, false},
      {Operation::WaitForInput, "Tolvek.WaitForInput", {kLamps, kMotors, kInput}, true, true, true},
      {Operation::Finish, "Tolvek.Finish", {kLamps, kMotors, kInput}, true, true, true},
  };
  return rules;
}

const Rule& RuleFor(Operation operation) {
  const auto& rules = Rules();
  // The result is dereferenced without a check for end(), so each Operation value needs a row in
  // Rules().
  return *std::find_if(rules.begin(), rules.end(),
                       [&](const Rule& rule) { return rule.operation == operation; });
}

bool Either(const Rule& rule, std::string_view source) {
  // CloseInterface has an empty source because it raises nothing under its own name; without the
  // empty check an error lacking a source would match it.
  return (!rule.source.empty() && source == rule.source) ||
         std::find(rule.inner.begin(), rule.inner.end(), source) != rule.inner.end();
}

std::string Describe(const Rule& rule, const Error& error) {
  return "operation " + std::string(rule.source.empty() ? "CloseInterface" : rule.source) +
         " raised " + std::to_string(error.number()) + " / " + error.source() + " / " +
         error.description();
}

}  // namespace

std::string JudgeError(Operation operation, const Error& error) {
  const Rule& rule = RuleFor(operation);
  const std::string_view source = error.source();
  const std::string_view text = error.description();
  bool allowed = false;
  switch (error.number()) {
    case kCommunicationProblem:
      // The link's failure may carry the operation's own source or an inner one: "Tolvek.GetInput"
      // passes for WaitForInput but not for Pause. The second text belongs to opening alone.
      allowed = (text == kRavixProblem && Either(rule, source)) ||
                (text == kComProblem && operation == Operation::OpenInterface &&
                 source == "Tolvek.OpenInterface");
      break;
    // Pause may report "Tolvek.ClearLamps" here because it pumps; SetMotors has the same inner
    // operations but no pump step, so for it that source is refused.
    case kNotOpen:
      // An inner operation meets a closed controller only when a handler
      // closed it in one of the outer operation's pump steps.
      allowed = text == kNotOpenText &&
                ((rule.guarded && source == rule.source) ||
                 (rule.pumps &&
                  std::find(rule.inner.begin(), rule.inner.end(), source) != rule.inner.end()));
      break;
    case kInvalidArgument:
      allowed = rule.takes_byte_argument && source == kClassSource && text == kInvalidArgumentText;
      break;
    case kSubscriptOutOfRange:
      allowed = operation == Operation::SetLamp && source == kClassSource &&
                text == kSubscriptOutOfRangeText;
      break;
    // A number without a case stays refused, so a new kind of error must be added above.
    default: break;
  }
  return allowed ? std::string() : Describe(rule, error);
}

}  // namespace tolvek::fuzzing
