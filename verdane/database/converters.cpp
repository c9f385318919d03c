/*
 * Turns list, set, map, subscription and date values into column values and back. Writing builds a
 * JSON value and renders it as text; reading parses the text, checks its shape and throws on a
 * mismatch inside decodeOrRestoreDefault, which then supplies the empty value. Dates bypass JSON
 * and are plain integers.
 */
#include "converters.h"
#include "platform/base/salvage.h"

namespace ks::db::conv {

namespace {
Json parseText(const QString& text) { return parseJson(text.toUtf8()); }

// All or nothing: one item that is not text rejects the whole array, so ["a", 1] ends as an empty
// list in stringListFromSql, not as a list holding a.
QStringList textArray(const Json& j) {
  if (!j.is_array()) throw FormatError(QStringLiteral("Expected a JSON array"));
  QStringList out;
  for (const auto& e : j) {
    if (!e.is_string()) throw FormatError(QStringLiteral("Expected text items"));
    out << toQ(e.get<std::string>());
  }
  return out;
}
}  // namespace

QString stringListToSql(const QStringList& v) {
  Json j = Json::array();
  for (const auto& s : v) j.push_back(toStd(s));
  return jsonText(j);
}

QStringList stringListFromSql(const QString& text) {
  return decodeOrRestoreDefault(
      QStringLiteral("string list"), [&] { return textArray(parseText(text)); }, [] { return QStringList(); });
}

QString stringSetToSql(const OrderedSet<QString>& v) {
  Json j = Json::array();
  for (const auto& s : v) j.push_back(toStd(s));
  return jsonText(j);
}

OrderedSet<QString> stringSetFromSql(const QString& text) {
  return decodeOrRestoreDefault(
      QStringLiteral("string set"),
      [&] {
        OrderedSet<QString> out;
        for (const auto& s : textArray(parseText(text))) out.insert(s);
        return out;
      },
      [] { return OrderedSet<QString>(); });
}

QString stringMapToSql(const OrderedMap<QString, QString>& v) {
  Json j = Json::object();
  for (const auto& [k, val] : v) j[toStd(k)] = toStd(val);
  return jsonText(j);
}

OrderedMap<QString, QString> stringMapFromSql(const QString& text) {
  return decodeOrRestoreDefault(
      QStringLiteral("string map"),
      [&] {
        const Json j = parseText(text);
        if (!j.is_object()) throw FormatError(QStringLiteral("Expected a JSON object"));
        OrderedMap<QString, QString> out;
        for (auto it = j.begin(); it != j.end(); ++it) {
          // One value that is not text discards the whole map, not just its own entry.
          if (!it.value().is_string()) throw FormatError(QStringLiteral("Expected text values"));
          out.insert(toQ(it.key()), toQ(it.value().get<std::string>()));
        }
        return out;
      },
      [] { return OrderedMap<QString, QString>(); });
}

SqlValue subscriptionInfoToSql(const std::optional<SubscriptionInfo>& v) {
  if (!v) return sqlNull();
  return jsonText(v->toJson());
}

// A NULL column is an ordinary absent value and returns before the decoding, so it logs no
// warning; only text that is present can count as damaged.
std::optional<SubscriptionInfo> subscriptionInfoFromSql(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return decodeOrRestoreDefault(
      QStringLiteral("subscription info"),
      [&]() -> std::optional<SubscriptionInfo> {
        const Json j = parseText(*text);
        if (!j.is_object()) throw FormatError(QStringLiteral("Expected a JSON object"));
        return SubscriptionInfo::fromJson(j);
      },
      []() -> std::optional<SubscriptionInfo> { return std::nullopt; });
}

// An invalid date is stored as NULL like a missing one. Fractions of a second are lost: 1500 ms
// after the epoch is stored as 1 and reads back as 1000 ms.
SqlValue dateToSql(const std::optional<QDateTime>& v) {
  if (!v || !v->isValid()) return sqlNull();
  return int64_t(v->toSecsSinceEpoch());
}

std::optional<QDateTime> dateFromSql(const std::optional<int64_t>& seconds) {
  if (!seconds) return std::nullopt;
  return QDateTime::fromSecsSinceEpoch(*seconds).toLocalTime();
}

}  // namespace ks::db::conv
