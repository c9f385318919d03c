#pragma once
// Collects the app's log lines at or above a level, unredacted, and keeps the console quiet.
#include "platform/base/logger.h"

#include <QStringList>

namespace kstest {

struct LogCapture {
  QStringList lines;
  explicit LogCapture(ks::LogLevel atLeast = ks::LogLevel::debug) {
    ks::commonPrint().setRedactor({});
    ks::commonPrint().setConsoleLevel(ks::LogLevel::silent);
    ks::commonPrint().setSink([this, atLeast](ks::LogLevel level, const QString& line) {
      if (level >= atLeast) lines << line;
    });
  }
  ~LogCapture() { ks::commonPrint().setSink({}); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  bool has(const QString& part) const { return count(part) > 0; }
  int count(const QString& part) const {
    int n = 0;
    for (const auto& l : lines) n += l.contains(part) ? 1 : 0;
    return n;
  }
};

}  // namespace kstest
