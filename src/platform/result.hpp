// An operation's outcome at every layer: a value, or an error that says what kind of failure it
// was (so a caller can branch on it) and its text: the user-facing text, or the system's message
// from the platform layer, which callers above replace with their own. Command bodies answer
// with it; the command table turns it into the call's one answer (the text alone reaches the
// page). The framework and the Studio name it framework::Result (framework/result.hpp).
#pragma once

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

namespace pelmox::platform {

// What went wrong, for callers that act differently on different failures.
enum class ErrorKind {
  invalid_input,  // the caller's input was refused before anything was done
  not_found,      // a file, program, item or record that was asked for is not there
  unavailable,    // the peer or service is not there (not running, connection refused)
  timed_out,      // a time limit expired
  busy,           // another operation holds what this one needs (a lock, a running setup)
  rejected,       // the peer answered, with a refusal or an error status
  malformed,      // the peer's answer or a file could not be read as what it must be
  io,             // the file system or a pipe failed
  process,        // a child process could not start or ended in failure
  unsupported,    // this layout, platform or build does not offer it
  internal,       // a fault of ours (a task that did not complete, a broken invariant)
};

struct Failure {
  ErrorKind kind;
  std::string text;
};

inline Failure fail(ErrorKind kind, std::string_view text) { return Failure{kind, std::string(text)}; }

// A system error as a failure: the system's message, kind io.
inline Failure fail(const std::error_code& error) { return Failure{ErrorKind::io, error.message()}; }

// A system error as the Studio shows it to the user: the system's message, then its number,
// "No such file or directory (os error 2)".
inline std::string system_error_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

// A system error as a failure of `kind`, with the text above.
inline Failure system_failure(ErrorKind kind, const std::error_code& error) {
  return Failure{kind, system_error_text(error)};
}

// The error the last failing system call left in errno.
inline std::error_code last_system_error() { return {errno, std::system_category()}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The user-facing text of a failure.
  const std::string& error() const { return std::get<1>(state_).text; }
  ErrorKind kind() const { return std::get<1>(state_).kind; }
  Failure failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

// Success without a value (the command answers null).
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }

  const std::string& error() const { return failure_.text; }
  ErrorKind kind() const { return failure_.kind; }
  Failure failure() const { return failure_; }

 private:
  Failure failure_{ErrorKind::internal, {}};
  bool failed_ = false;
};

}  // namespace pelmox::platform
