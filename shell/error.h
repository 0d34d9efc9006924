#pragma once
// The shell's own error value and the result type of its fallible steps.

#include <string>
#include <utility>
#include <variant>

namespace quibrel::shell {

struct ShellError {
  enum class Kind { Display, Window, Webview, Invalid };
  Kind kind = Kind::Invalid;
  std::string message;

  // A one-line form for fault reports, e.g. `Display("cannot open display")`.
  std::string debug_description() const;
};

template <class T>
class [[nodiscard]] ShellResult {
 public:
  ShellResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  ShellResult(ShellError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const ShellError& error() const& { return std::get<1>(state_); }

 private:
  std::variant<T, ShellError> state_;
};

}  // namespace quibrel::shell
