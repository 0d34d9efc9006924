#pragma once
// The one error channel of the program: every fallible step gives either its
// value or exactly one human-readable message, which the page shows verbatim.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quibrel {

struct OutcomeMessage {
  std::string text;
  friend bool operator==(const OutcomeMessage&, const OutcomeMessage&) = default;
};

template <class T>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Outcome(OutcomeMessage message) : state_(std::in_place_index<1>, std::move(message)) {}  // NOLINT

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }

  const OutcomeMessage& message() const& { return std::get<1>(state_); }
  OutcomeMessage&& message() && { return std::get<1>(std::move(state_)); }

  friend bool operator==(const Outcome&, const Outcome&) = default;

 private:
  std::variant<T, OutcomeMessage> state_;
};

// Success without a value.
using Status = Outcome<std::monostate>;
inline Status success() { return Status(std::monostate{}); }

}  // namespace quibrel
