#pragma once
// Failures carry a string code, a message and details (a JSON value).
#include "json.h"
#include <QString>
#include <exception>
#include <string>

namespace ks {

class AppException : public std::exception {
 public:
  AppException(QString code, QString message, Json details = nullptr)
      : code_(std::move(code)), message_(std::move(message)), details_(std::move(details)),
        what_(message_.toStdString()) {}
  const QString& code() const { return code_; }
  const QString& message() const { return message_; }
  const Json& details() const { return details_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  QString code_;
  QString message_;
  Json details_;
  std::string what_;
};

// A value outside what an operation accepts (unknown enumeration text, bad key order...).
class ArgumentError : public AppException {
 public:
  explicit ArgumentError(QString message, Json details = nullptr)
      : AppException("argument", std::move(message), std::move(details)) {}
};

// Input that does not have the expected shape (JSON of the wrong type, unreadable text).
class FormatError : public AppException {
 public:
  explicit FormatError(QString message, Json details = nullptr)
      : AppException("format", std::move(message), std::move(details)) {}
};

// A state that should not be reachable: a bug, reported rather than ignored.
class StateError : public AppException {
 public:
  explicit StateError(QString message, Json details = nullptr)
      : AppException("state", std::move(message), std::move(details)) {}
};

// The text of any caught exception, for logs and banners.
QString errorText(const std::exception& e);
QString currentExceptionText();

}  // namespace ks
