#include "log_export.h"
#include "platform/base/redact.h"
#include "verdane/common/storage/background.h"

namespace ks::build {

QString logExportLine(const Log& log) {
  return QStringLiteral("Log(logLevel: ") + enumText(log.logLevel) + QStringLiteral(", payload: ") +
         Utils::filterSensitiveDomains(log.payload) + QStringLiteral(", dateTime: ") + log.dateTime +
         QStringLiteral(")");
}

QString encodeLogs(const QList<LogPtr>& logs) {
  QStringList lines;
  lines.reserve(logs.size());
  for (const LogPtr& l : logs) lines << logExportLine(*l);
  return lines.join(QLatin1Char('\n'));
}

QFuture<QString> encodeLogsTask(QList<LogPtr> logs) {
  return storage::runInBackground([logs = std::move(logs)] { return encodeLogs(logs); });
}

}  // namespace ks::build
