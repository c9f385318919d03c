// Error values with a context chain, and a small result type, for code that runs without Qt
// (the helper service and the platform layer beneath it).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ks::sys {

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}

  // An operating-system error: "<system text> (os error N)". On Windows N is a Win32 code;
  // on POSIX an errno value.
  static Error os(int code);
  static Error lastOs();
  // A Win32 error code on every platform (the POSIX service manager speaks Win32 codes).
  static Error win32(int code);

  // Wraps this error under a context phrase: the phrase becomes the message, the old
  // message the first cause.
  Error context(std::string phrase) const&;
  Error context(std::string phrase) &&;

  const std::string& message() const { return message_; }
  const std::vector<std::string>& causes() const { return causes_; }
  std::optional<int> osCode() const { return osCode_; }
  Error withOsCode(int code) && {
    osCode_ = code;
    return std::move(*this);
  }

 private:
  std::string message_;
  std::vector<std::string> causes_;
  std::optional<int> osCode_;
};

// The system's text for an OS error code, without the " (os error N)" suffix.
std::string systemErrorText(int code);
std::string win32ErrorText(int code);

// The OS error code (Win32 on Windows, errno elsewhere) whose system text ends `message`: the
// code behind a text that a library made from it and kept only as text (a failed process start
// reported by Qt). 0 when no text matches; of several, the longest text wins.
int osErrorOfMessage(const std::string& message);

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const T& value() const& { return std::get<0>(v_); }
  T* operator->() { return &std::get<0>(v_); }
  T& operator*() { return std::get<0>(v_); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : e_(std::move(error)) {}
  bool ok() const { return !e_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *e_; }

 private:
  std::optional<Error> e_;
};

using Status = Result<void>;

}  // namespace ks::sys
