#pragma once
// Date and clock texts shared across the app: the local date and date-time forms, the
// before-now test and the hours:minutes:seconds text of a duration.
#include <QDateTime>
#include <QString>
#include <optional>

namespace ks {

namespace DateTimeExtension {
// The local date as YYYY-MM-DD.
QString show(const QDateTime& time);
// The local date and time as YYYY-MM-DD HH:MM:SS.
QString showFull(const QDateTime& time);
// True when the time lies before the current time.
bool isBeforeNow(const QDateTime& time);
}  // namespace DateTimeExtension
// A duration as HH:MM:SS (hours with at least two digits, "999:59:59" beyond 999 hours);
// "00:00:00" without one.
QString getTimeText(std::optional<int64_t> milliseconds);
// The last two characters of "0" followed by the digits of `n` (5 gives 05).
QString getDateStringLast2(int64_t n);

}  // namespace ks
