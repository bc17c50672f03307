// Result<T>: a value or an error message. Errors are values at module
// boundaries; nothing here throws.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace orvel::support {

// The error side of a Result: a human-readable description.
struct Error {
  std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

// Holds exactly one of a T or an Error; index 0 is the value, so ok() is an index test. Callers
// must check ok() first, because value() on an error, or error() on a value, goes through std::get
// and throws std::bad_variant_access.
template <typename T>
class [[nodiscard]] Result {
 public:
  // These constructors are implicit, so a function returning Result<T> can return either a plain T
  // or make_error(...) directly, as Regex::compile does.
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  // Moves the value out of the variant and leaves this Result holding a moved-from T.
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const& { return std::get<1>(state_); }
  Error&& error() && { return std::get<1>(std::move(state_)); }
  const std::string& message() const { return error().message; }

 private:
  std::variant<T, Error> state_;
};

// There is no value to store, so ok_ records success and error_ stays empty while ok_ is true.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), ok_(false) {}  // NOLINT

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const& { return error_; }
  Error&& error() && { return std::move(error_); }
  const std::string& message() const { return error_.message; }

 private:
  Error error_;
  bool ok_ = true;
};

// Shorthand for an ok Result<void>.
inline Result<void> success() { return {}; }

}  // namespace orvel::support
