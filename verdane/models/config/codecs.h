/*
 * Readers and writers for integer, integer list, enum and text list fields, shaped so that records
 * can name them as field codecs. Integer reading goes through truncInt, which accepts fractions
 * and throws on anything that is not a number.
 */
#pragma once
// JSON field codecs shared by the configuration records.
#include "platform/base/json_codec.h"
#include <QList>
#include <QStringList>
#include <cmath>
#include <optional>

namespace ks::codec {

// Any JSON number, truncated toward zero.
inline int64_t truncInt(const Json& j) {
  // Integers are taken directly, without a detour through double, which would lose precision above
  // 2^53.
  if (j.is_number_integer()) return j.get<int64_t>();
  if (j.is_number_unsigned()) return int64_t(j.get<uint64_t>());
  if (j.is_number_float()) {
    const double d = j.get<double>();
    if (!std::isfinite(d)) throwJsonKind("a finite number", j);
    // Converting a double outside the int64 range is undefined, so values are clamped slightly
    // before the limit of about 9.223e18: 1e19 gives INT64_MAX.
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    // Drops the fraction on both sides of zero: 1.9 gives 1 and -1.9 gives -1.
    return int64_t(std::trunc(d));
  }
  throwJsonKind("a number", j);
}
inline Json writeInt(const int64_t& v) { return v; }
inline std::optional<int64_t> optTruncInt(const Json& j) { return truncInt(j); }
inline Json writeOptInt(const std::optional<int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

inline QList<int64_t> truncIntList(const Json& j) {
  if (!j.is_array()) throwJsonKind("a list", j);
  QList<int64_t> out;
  out.reserve(qsizetype(j.size()));
  size_t i = 0;
  for (const auto& e : j) {
    try {
      out.push_back(truncInt(e));
    } catch (const FormatError& ex) {
      // Puts the zero-based position in front of the message, so a bad third element reports "[2]:
      // ...".
      throw FormatError(QStringLiteral("[%1]: %2").arg(i).arg(ex.message()));
    }
    ++i;
  }
  return out;
}
inline Json writeIntList(const QList<int64_t>& v) {
  Json out = Json::array();
  for (auto x : v) out.push_back(x);
  return out;
}

template <class E> Json writeEnum(const E& v) { return JsonCodec<E>::write(v); }

inline QStringList textList(const Json& j) { return JsonCodec<QList<QString>>::read(j); }
inline Json writeTextList(const QStringList& v) { return JsonCodec<QList<QString>>::write(v); }

}  // namespace ks::codec
