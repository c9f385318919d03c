#pragma once
// The editor's failures that callers tell apart: file-system errors of opening a document (with
// the path, and the not-found form the editor page falls back on), index ranges and read-only
// views.
#include "platform/base/errors.h"
#include <QString>

namespace scrivane {

// Opening a file failed; `pathNotFound` marks the missing-file form (empty message, the
// operating-system message and code -1 in osMessage/osCode).
class FileSystemError : public ks::AppException {
 public:
  FileSystemError(QString message, QString path, bool pathNotFound = false, QString osMessage = {},
                  int osCode = 0)
      : AppException(pathNotFound ? QStringLiteral("path_not_found") : QStringLiteral("file_system"),
                     std::move(message)),
        path_(std::move(path)), osMessage_(std::move(osMessage)), osCode_(osCode), notFound_(pathNotFound) {}
  const QString& path() const { return path_; }
  bool pathNotFound() const { return notFound_; }
  const QString& osMessage() const { return osMessage_; }
  int osCode() const { return osCode_; }

 private:
  QString path_;
  QString osMessage_;
  int osCode_;
  bool notFound_;
};

// An index outside [min, max]; the message names the value, the bounds and the argument.
class RangeError : public ks::AppException {
 public:
  RangeError(qint64 value, qint64 min, qint64 max, QString name);
  qint64 value() const { return value_; }
  qint64 min() const { return min_; }
  qint64 max() const { return max_; }
  const QString& name() const { return name_; }

 private:
  qint64 value_, min_, max_;
  QString name_;
};

// An operation the object does not allow (writing a read-only view).
class UnsupportedError : public ks::AppException {
 public:
  explicit UnsupportedError(QString message) : AppException(QStringLiteral("unsupported"), std::move(message)) {}
};

}  // namespace scrivane
