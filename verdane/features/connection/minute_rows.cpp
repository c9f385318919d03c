/*
 * Computes the minute numbers, header labels and key hashes that the row sources group and look up
 * rows by.
 */
#include "verdane/features/connection/minute_rows.h"

namespace ks::features {

int64_t minuteOf(const QDateTime& start) { return minuteOfMicros(start.toMSecsSinceEpoch() * 1000); }

QString recordMinuteLabel(int64_t minute, const QDateTime& now) {
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(minute * 60'000).toLocalTime();
  const QString time = at.toString(QStringLiteral("HH:mm"));
  if (at.date() == now.toLocalTime().date()) return time;
  return at.toString(QStringLiteral("MM-dd ")) + time;
}

// The constant sets the header of minute 5 apart from a record numbered 5. Equal keys still hash
// equally, as equality compares the flag too.
size_t qHash(const RowKey& k, size_t seed) {
  return std::visit(
      [&](const auto& v) -> size_t {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) return seed;
        else if constexpr (std::is_same_v<V, const void*>) return ::qHash(quintptr(v), seed);
        else return ::qHash(v, seed) ^ (k.header ? 0x9e3779b9u : 0u);
      },
      k.value);
}

}  // namespace ks::features
