#pragma once
#include "verdane/common/base/logger.h"
#include "verdane/database/database.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ks::db::test {

// Collects warning lines for the lifetime of the object.
struct LogCapture {
  QStringList lines;
  LogCapture() {
    commonPrint().setConsoleLevel(LogLevel::silent);
    commonPrint().setSink([this](LogLevel level, const QString& line) {
      if (level == LogLevel::warning) lines << line;
    });
  }
  ~LogCapture() { commonPrint().setSink({}); }
  int count(const QString& part) const {
    int n = 0;
    for (const auto& l : lines) n += l.contains(part) ? 1 : 0;
    return n;
  }
};

struct TempDb {
  QTemporaryDir dir;
  QString path() const { return dir.filePath(QStringLiteral("database.sqlite")); }
};

}  // namespace ks::db::test
