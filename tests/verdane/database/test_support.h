#pragma once
#include "tests/support/log_capture.h"
#include "verdane/database/database.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ks::db::test {

// Collects warning lines for the lifetime of the object.
struct LogCapture : kstest::LogCapture {
  LogCapture() : kstest::LogCapture(LogLevel::warning) {}
};

struct TempDb {
  QTemporaryDir dir;
  QString path() const { return dir.filePath(QStringLiteral("database.sqlite")); }
};

}  // namespace ks::db::test
