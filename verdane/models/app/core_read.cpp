/*
 * Reads typed values out of JSON objects and writes a few of them back. The readers look a key up
 * through field, which treats null like a missing key, and then check the type. A missing key
 * gives a fallback, an empty result or an error depending on the reader, while a value of the
 * wrong type ends in a FormatError.
 */
#include "verdane/models/app/core_read.h"
#include <QRegularExpression>
#include <cmath>

namespace ks::coreread {

// The pointer leads into obj, so it holds only while obj lives and is not changed.
const Json* field(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

void fail(const char* key, const char* expected) {
  // For the key "port" and "a number" the text reads: "port" must be a number.
  throw FormatError(QStringLiteral("\"%1\" must be %2").arg(QLatin1String(key), QLatin1String(expected)));
}

void requireObject(const Json& j, const char* what) {
  if (!j.is_object()) throw FormatError(QStringLiteral("%1 must be an object").arg(QLatin1String(what)));
}

int64_t truncInt(const Json& v, const char* key) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    // NaN and infinity have no integer value, and converting them would be undefined. Finite
    // fractions lose their tail: 2.9 gives 2 and -2.9 gives -2.
    if (!std::isfinite(d)) fail(key, "a finite number");
    return int64_t(std::trunc(d));
  }
  fail(key, "a number");
}

int64_t intOr(const Json& obj, const char* key, int64_t fallback) {
  const Json* v = field(obj, key);
  return v ? truncInt(*v, key) : fallback;
}

std::optional<int64_t> optInt(const Json& obj, const char* key) {
  const Json* v = field(obj, key);
  if (!v) return std::nullopt;
  return truncInt(*v, key);
}

int64_t requiredInt(const Json& obj, const char* key) {
  const Json* v = field(obj, key);
  if (!v) fail(key, "present");
  return truncInt(*v, key);
}

QString textOr(const Json& obj, const char* key, const QString& fallback) {
  const Json* v = field(obj, key);
  if (!v) return fallback;
  // The fallback covers a missing key only: an empty text is returned as it is, and a number
  // throws.
  if (!v->is_string()) fail(key, "a text");
  return toQ(v->get_ref<const std::string&>());
}

std::optional<QString> optText(const Json& obj, const char* key) {
  const Json* v = field(obj, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) fail(key, "a text");
  return toQ(v->get_ref<const std::string&>());
}

QString requiredText(const Json& obj, const char* key) {
  const Json* v = field(obj, key);
  // A missing key and a wrong type give the same message; an empty text passes.
  if (!v || !v->is_string()) fail(key, "a text");
  return toQ(v->get_ref<const std::string&>());
}

bool boolOr(const Json& obj, const char* key, bool fallback) {
  const Json* v = field(obj, key);
  if (!v) return fallback;
  if (!v->is_boolean()) fail(key, "a truth value");
  return v->get<bool>();
}

QList<QString> textListOr(const Json& obj, const char* key) {
  const Json* v = field(obj, key);
  QList<QString> out;
  if (!v) return out;
  if (!v->is_array()) fail(key, "a list of texts");
  for (const auto& e : *v) {
    // One element of another type, null included, rejects the whole list.
    if (!e.is_string()) fail(key, "a list of texts");
    out.append(toQ(e.get_ref<const std::string&>()));
  }
  return out;
}

QList<int64_t> intListOr(const Json& obj, const char* key) {
  const Json* v = field(obj, key);
  QList<int64_t> out;
  if (!v) return out;
  if (!v->is_array()) fail(key, "a list of numbers");
  // Elements are cut like single numbers, so [1.9, 2] is read as 1 and 2.
  for (const auto& e : *v) out.append(truncInt(e, key));
  return out;
}

QDateTime parseIsoDateTime(const QString& text, const char* key) {
  QDateTime d = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!d.isValid()) d = QDateTime::fromString(text, Qt::ISODate);
  if (!d.isValid()) {
    // Nanosecond fractions (Go's RFC 3339): keep milliseconds.
    static const QRegularExpression frac(QStringLiteral("\\.(\\d{3})\\d+"));
    QString cut = text;
    // Drops the digits after the third without rounding and leaves the zone suffix alone:
    // ".123456789Z" becomes ".123Z".
    cut.replace(frac, QStringLiteral(".\\1"));
    d = QDateTime::fromString(cut, Qt::ISODateWithMs);
  }
  if (!d.isValid()) fail(key, "an ISO 8601 date-time");
  return d;
}

QDateTime requiredDateTime(const Json& obj, const char* key) {
  const Json* v = field(obj, key);
  if (!v || !v->is_string()) fail(key, "an ISO 8601 date-time");
  return parseIsoDateTime(toQ(v->get_ref<const std::string&>()), key);
}

std::optional<QDateTime> optDateTime(const Json& obj, const char* key) {
  const Json* v = field(obj, key);
  if (!v) return std::nullopt;
  // Only a missing or null key gives nullopt; a malformed date-time throws here too.
  if (!v->is_string()) fail(key, "an ISO 8601 date-time");
  return parseIsoDateTime(toQ(v->get_ref<const std::string&>()), key);
}

Json writeDateTime(const QDateTime& v) { return toStd(v.toString(Qt::ISODateWithMs)); }
// An empty optional is written as null, which field reads back as missing.
Json writeOptDateTime(const std::optional<QDateTime>& v) { return v ? writeDateTime(*v) : Json(nullptr); }
Json writeOptInt(const std::optional<int64_t>& v) { return v ? Json(*v) : Json(nullptr); }
Json writeTextList(const QList<QString>& v) {
  // Starting from an array makes an empty list come out as [] and not as null.
  Json a = Json::array();
  for (const auto& s : v) a.push_back(toStd(s));
  return a;
}

}  // namespace ks::coreread
