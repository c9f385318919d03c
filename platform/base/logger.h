#pragma once
// The one app logger. Every line gets the prefix "[APP] " and has its URLs masked
// before it goes anywhere; the in-app log list attaches itself as a sink once the
// app state exists.
#include "enums.h"
#include <QString>
#include <functional>

namespace ks {

enum class LogLevel { debug, info, warning, error, silent };
KS_ENUM(LogLevel, KS_E(debug), KS_E(info), KS_E(warning), KS_E(error), KS_E(silent))

class CommonPrint {
 public:
  using Sink = std::function<void(LogLevel level, const QString& line)>;

  void log(const QString& text, LogLevel level = LogLevel::info);
  // Every match of the URL pattern becomes "****" (only when the text mentions "http").
  static QString filterUrls(const QString& text);
  // An observer of every line (tests capture with it); called on the thread that logged. Pass {}
  // to detach.
  void setSink(Sink sink);
  // The in-app log list's feed, beside the observer; called on the thread that logged.
  void setFeed(Sink feed);
  // Further redaction of destinations (domains, addresses) applied after the URL filter.
  void setRedactor(std::function<QString(const QString&)> redactor);
  // Lines below this level are not written to the console (tests raise it to keep output short).
  void setConsoleLevel(LogLevel level);

 private:
  Sink sink_;
  Sink feed_;
  std::function<QString(const QString&)> redactor_;
  LogLevel consoleLevel_ = LogLevel::debug;
};

CommonPrint& commonPrint();

}  // namespace ks
