/*
 * Formats local date-times by cutting one fixed-width text to length, and durations by splitting
 * seconds into separately padded parts.
 */
#include "platform/base/time_text.h"
#include <cmath>

namespace ks {

namespace {
// YYYY-MM-DD HH:MM:SS.mmm of the local time.
QString standardText(const QDateTime& time) {
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}
}  // namespace

QString DateTimeExtension::show(const QDateTime& time) { return standardText(time).left(10); }
QString DateTimeExtension::showFull(const QDateTime& time) { return standardText(time).left(19); }
bool DateTimeExtension::isBeforeNow(const QDateTime& time) { return time < QDateTime::currentDateTime(); }

QString getDateStringLast2(int64_t n) { return (QLatin1Char('0') + QString::number(n)).right(2); }

// For example, 3,725,000 ms is 3725 s: hours floor(1.03) = 1, minutes floor(62.08 mod 60) = 2,
// seconds 3725 mod 60 = 5, giving 01:02:05. Fractions of a second are dropped, so 999 ms reads
// 00:00:00.
QString getTimeText(std::optional<int64_t> milliseconds) {
  if (!milliseconds) return QStringLiteral("00:00:00");
  const double s = double(*milliseconds) / 1000;
  const double hours = std::floor(s / 3600);
  if (hours > 999) return QStringLiteral("999:59:59");
  const auto minutes = int64_t(std::floor(std::fmod(s / 60, 60)));
  const auto seconds = int64_t(std::floor(std::fmod(s, 60)));
  return QStringLiteral("%1:%2:%3")
      .arg(QString::number(int64_t(hours)).rightJustified(2, QLatin1Char('0')), getDateStringLast2(minutes),
           getDateStringLast2(seconds));
}

}  // namespace ks
