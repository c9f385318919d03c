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

// Whether `line` is `head` followed by a stack trace: frames "#0 ...", "#1 ...", one a line.
inline bool isHeadThenTrace(const QString& line, const QString& head) {
  if (!line.startsWith(head)) return false;
  const QStringList frames = line.mid(head.size()).split('\n');
  if (frames.size() < 2) return false;
  for (int i = 0; i < frames.size(); ++i)
    if (!frames[i].startsWith(QStringLiteral("#%1 ").arg(i))) return false;
  return true;
}
// Whether the lines of `text` after its first are a stack trace (a failure's text, a line break,
// then the trace).
inline bool isTextThenTrace(const QString& text) {
  const int lineBreak = text.indexOf('\n');
  return lineBreak >= 0 && isHeadThenTrace(text, text.left(lineBreak + 1));
}

}  // namespace kstest
