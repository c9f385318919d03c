/*
 * Formats log records as single text entries and joins them, passing only the payload through the
 * domain filter.
 */
#include "log_export.h"
#include "platform/base/redact.h"
#include "platform/runtime/runtime.h"

namespace ks::build {

QString logExportLine(const Log& log) {
  return QStringLiteral("Log(logLevel: ") + enumText(log.logLevel) + QStringLiteral(", payload: ") +
         Utils::filterSensitiveDomains(log.payload) + QStringLiteral(", dateTime: ") + log.dateTime +
         QStringLiteral(")");
}

QString encodeLogs(const QList<LogPtr>& logs) {
  QStringList lines;
  lines.reserve(logs.size());
  // Each pointer is dereferenced unchecked, so the list must not hold null.
  for (const LogPtr& l : logs) lines << logExportLine(*l);
  return lines.join(QLatin1Char('\n'));
}

QCoro::Task<QString> encodeLogsTask(QList<LogPtr> logs) {
  // The list is moved into the worker call, so the caller's list is not needed afterwards.
  return rt::inWorker([](const QList<LogPtr>& lines) { return encodeLogs(lines); }, std::move(logs));
}

}  // namespace ks::build
