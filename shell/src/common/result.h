#pragma once
// A value or an error, for calls whose failure the caller acts on.
// (std::expected arrives with C++23.)
#include <string>
#include <utility>
#include <variant>

namespace quirelle {

/// The failure cases callers tell apart; the message is for people.
enum class ErrorCode {
  invalid_argument,
  not_found,
  forbidden,
  unavailable,
  io,
  cancelled,
  internal,
};

struct Error {
  ErrorCode code;
  std::string message;
};

template <typename T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : v_(std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

template <>
class Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), ok_(false) {}  // NOLINT

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const { return error_; }

 private:
  Error error_{ErrorCode::internal, {}};
  bool ok_ = true;
};

/// A stable lower-case name for a code, for JSON answers to the page.
const char* error_code_name(ErrorCode code);

inline Error make_error(ErrorCode code, std::string message) {
  return Error{code, std::move(message)};
}

}  // namespace quirelle
