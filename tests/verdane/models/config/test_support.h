#pragma once
#include "verdane/common/base/logger.h"
#include "verdane/common/base/json.h"
#include <QStringList>

namespace kstest {
// Collects app log lines unredacted and keeps the console quiet.
struct LogCapture {
  QStringList lines;
  LogCapture() {
    ks::commonPrint().setRedactor({});
    ks::commonPrint().setConsoleLevel(ks::LogLevel::silent);
    ks::commonPrint().setSink([this](ks::LogLevel, const QString& line) { lines << line; });
  }
  ~LogCapture() { ks::commonPrint().setSink({}); }
};
inline ks::Json J(const char* text) { return ks::Json::parse(text); }
}  // namespace kstest
