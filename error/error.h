// Error values for every fallible operation in the program.
//
// An Error is a message text with an optional cause. Wrapping keeps the cause
// reachable and makes the text "<prefix><cause text>", which is what the
// printf-style "%w" of the program's messages means. ErrorOr<T> holds either a
// value or an Error and must not be ignored; TRY() returns early with the error.
// A module whose callers must tell its failures apart names its own error type
// as the second argument (ErrorOr<T, PostFailure>).
// Nothing here throws. Errors are plain values: copy them freely, share them
// between threads once made.
#pragma once

#include <cassert>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace varnholt {

class Error {
 public:
  explicit Error(std::string text) : text_(std::move(text)) {}

  // The text is prefix followed by the cause's text; the cause stays reachable.
  static Error Wrap(std::string_view prefix, Error cause) {
    Error wrapped(std::string(prefix) + cause.text_);
    wrapped.cause_ = std::make_shared<const Error>(std::move(cause));
    return wrapped;
  }

  const std::string& Text() const { return text_; }
  // The wrapped error, or nullptr when this error wraps none.
  const Error* Cause() const { return cause_.get(); }

 private:
  std::string text_;
  std::shared_ptr<const Error> cause_;
};

template <typename T, typename E = Error>
class [[nodiscard]] ErrorOr {
 public:
  ErrorOr(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  ErrorOr(E error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool IsError() const { return state_.index() == 1; }
  const E& GetError() const {
    assert(IsError());
    return std::get<1>(state_);
  }
  E ReleaseError() { return std::move(std::get<1>(state_)); }
  T& Value() {
    assert(!IsError());
    return std::get<0>(state_);
  }
  const T& Value() const {
    assert(!IsError());
    return std::get<0>(state_);
  }
  T ReleaseValue() { return std::move(Value()); }

 private:
  std::variant<T, E> state_;
};

// Success or an error, for operations with no value to give back.
template <typename E>
class [[nodiscard]] ErrorOr<void, E> {
 public:
  ErrorOr() = default;
  ErrorOr(E error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool IsError() const { return error_.has_value(); }
  const E& GetError() const {
    assert(IsError());
    return *error_;
  }
  E ReleaseError() { return std::move(*error_); }
  void ReleaseValue() {}

 private:
  std::optional<E> error_;
};

}  // namespace varnholt

// Evaluates an ErrorOr expression; on error returns it from the enclosing
// function, otherwise yields the value. GCC and Clang statement expression.
#define TRY(expression)                                           \
  ({                                                              \
    auto _try_result = (expression);                              \
    if (_try_result.IsError()) return _try_result.ReleaseError(); \
    _try_result.ReleaseValue();                                   \
  })
