#pragma once
// The text of a log export: one line per log record, destinations redacted.
#include "verdane/models/app/core_records.h"
#include <qcoro/qcorotask.h>

namespace ks::build {

// "Log(logLevel: LogLevel.info, payload: <redacted payload>, dateTime: <date-time>)".
QString logExportLine(const Log& log);
// The lines joined with line feeds, no final line feed; an empty list gives the empty text.
QString encodeLogs(const QList<LogPtr>& logs);
// encodeLogs in a background worker; the awaiting coroutine resumes on the UI thread.
QCoro::Task<QString> encodeLogsTask(QList<LogPtr> logs);

}  // namespace ks::build
