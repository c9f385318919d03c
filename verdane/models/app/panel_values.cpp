/*
 * Turns loosely typed JSON values into integers, reals and texts. The lenient readers give none or
 * a default for input they cannot use, while the strict ones throw and, in their keyed forms, put
 * the key in the message. Lookups go through at(), which makes a missing key and an explicit null
 * look the same, so the readers need only one null case. Integer texts go through parseIntText and
 * fractional numbers through truncated, which keep the range checks in one place. The PPanel
 * helpers at the end build on these readers.
 */
#include "panel_values.h"
#include "platform/base/errors.h"
#include "platform/base/json_codec.h"
#include "platform/base/value.h"
#include <cmath>
#include <limits>

namespace ks::panel {

// The sign is taken off first and the digits are read as an unsigned magnitude, so " -0x1F " gives
// -31. A lone sign or a bare "0x" gives none.
std::optional<int64_t> parseIntText(const QString& text) {
  QString s = text.trimmed();
  if (s.isEmpty()) return std::nullopt;
  bool neg = false;
  if (s.startsWith('-') || s.startsWith('+')) {
    neg = s.startsWith('-');
    s = s.mid(1);
  }
  bool ok = false;
  qulonglong mag;
  // Only the lower-case prefix marks hexadecimal digits.
  if (s.startsWith(QLatin1String("0x"))) {
    QString hex = s.mid(2);
    if (hex.isEmpty()) return std::nullopt;
    for (QChar c : hex)
      if (!c.isDigit() && !(c.toLower() >= 'a' && c.toLower() <= 'f')) return std::nullopt;
    mag = hex.toULongLong(&ok, 16);
  } else {
    // Checking each character first refuses what the Qt conversion would itself tolerate, such as
    // the space in "- 5".
    for (QChar c : s)
      if (c < '0' || c > '9') return std::nullopt;
    mag = s.toULongLong(&ok, 10);
  }
  if (!ok || s.isEmpty()) return std::nullopt;
  // The negative side reaches one further than the positive one: 9223372036854775808 is accepted
  // only with a minus sign. That magnitude does not fit int64_t, so it is returned as min() and
  // not negated.
  const qulonglong limit = neg ? qulonglong(std::numeric_limits<int64_t>::max()) + 1
                               : qulonglong(std::numeric_limits<int64_t>::max());
  if (mag > limit) return std::nullopt;
  if (neg) return mag == limit ? std::numeric_limits<int64_t>::min() : -int64_t(mag);
  return int64_t(mag);
}

std::optional<double> parseRealText(const QString& text) {
  bool ok = false;
  double d = text.trimmed().toDouble(&ok);
  if (!ok) return std::nullopt;
  return d;
}

QString textForm(const Json& v) {
  if (v.is_string()) return toQ(v.get_ref<const std::string&>());
  if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.is_number_integer()) return QString::number(v.get<int64_t>());
  if (v.is_number_unsigned()) return QString::number(v.get<uint64_t>());
  if (v.is_number_float()) return realText(v.get<double>());
  if (v.is_null()) return QStringLiteral("null");
  return jsonText(v);
}

// The bound lies just under 2^63 (about 9.223e18), because casting a double outside the int64_t
// range is undefined. Truncation goes toward zero: -2.7 gives -2.
static std::optional<int64_t> truncated(double d) {
  if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
  return int64_t(std::trunc(d));
}

// Booleans give none here; callers that want 1 or 0 for them test for a boolean first, as ni and
// Plan::safeIntFromJson do.
std::optional<int64_t> safeParseInt(const Json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_unsigned()) return int64_t(v.get<uint64_t>());
  if (v.is_number_float()) return truncated(v.get<double>());
  if (v.is_string()) return parseIntText(toQ(v.get_ref<const std::string&>()));
  return std::nullopt;
}

int64_t safeParseIntRequired(const Json& v) { return safeParseInt(v).value_or(0); }

std::optional<QString> safeParseString(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return textForm(v);
}

// Unreadable elements leave no gap, so positions may shift: [1, "x", "3"] gives 1, 3.
std::optional<QList<int64_t>> safeParseIntList(const Json& v) {
  if (!v.is_array()) return std::nullopt;
  QList<int64_t> out;
  for (const auto& e : v)
    if (auto i = safeParseInt(e)) out.push_back(*i);
  return out;
}

std::optional<int64_t> strictNumber(const Json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_number_integer() || v.is_number_unsigned()) return jsonToInt64(v);
  if (v.is_number_float()) {
    // A real that is not finite or is out of range falls through to the throw instead of becoming
    // none.
    if (auto t = truncated(v.get<double>())) return t;
  }
  throwJsonKind("a number", v);
}

std::optional<QString> strictText(const Json& v) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) throwJsonKind("text", v);
  return toQ(v.get_ref<const std::string&>());
}

// Runs a reader and prefixes its FormatError with the key. Other exception types pass through
// unchanged.
template <class F>
static auto keyed(const char* key, F&& read) {
  try {
    return read();
  } catch (const FormatError& e) {
    throw FormatError(QStringLiteral("%1: %2").arg(QLatin1String(key), e.message()));
  }
}

// The fallback replaces only a null or missing value; a value of the wrong type still throws.
int64_t strictNumberAt(const Json& obj, const char* key, int64_t fallback) {
  return keyed(key, [&] { return strictNumber(at(obj, key)).value_or(fallback); });
}
std::optional<int64_t> strictOptNumberAt(const Json& obj, const char* key) {
  return keyed(key, [&] { return strictNumber(at(obj, key)); });
}
std::optional<QString> strictTextAt(const Json& obj, const char* key) {
  return keyed(key, [&] { return strictText(at(obj, key)); });
}
QString textFormOrEmpty(const Json& v) { return v.is_null() ? QString() : textForm(v); }
Json optJson(const std::optional<int64_t>& v) { return v ? Json(*v) : Json(nullptr); }
Json optJson(const std::optional<QString>& v) { return v ? Json(v->toStdString()) : Json(nullptr); }

int64_t boolToIntConverter(const Json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_unsigned()) return int64_t(v.get<uint64_t>());
  // A flag is an integer: a number written with a fraction or an exponent, or such a text, is off.
  if (v.is_string()) return parseIntText(toQ(v.get_ref<const std::string&>())).value_or(0);
  return 0;
}

// The result refers into obj or to a shared static null, so obj must outlive it. A non-object
// counts as having no keys.
const Json& at(const Json& obj, const char* key) {
  static const Json null;
  if (!obj.is_object()) return null;
  auto it = obj.find(key);
  return it == obj.end() ? null : *it;
}

const Json& firstOf(const Json& obj, std::initializer_list<const char*> keys) {
  static const Json null;
  for (const char* k : keys) {
    const Json& v = at(obj, k);
    if (!v.is_null()) return v;
  }
  return null;
}

// Magnitudes up to 99999999999 are taken as seconds: 1700000000 becomes 1700000000000, which would
// itself pass through unchanged.
int64_t unixEpochToMillis(int64_t v) {
  const int64_t mag = v < 0 ? -v : v;
  return mag > 99999999999LL ? v : v * 1000;
}

}  // namespace ks::panel

namespace ks {

// A missing code counts as success. Otherwise 0, 1 and 200 are accepted, as numbers or as texts; a
// boolean becomes "true" or "false" and is refused.
bool PpanelAdapters::isOkEnvelope(const Json& map) {
  const Json& code = panel::at(map, "code");
  if (code.is_null()) return true;
  if (code.is_number_integer() || code.is_number_unsigned()) {
    int64_t c = jsonToInt64(code);
    return c == 0 || c == 1 || c == 200;
  }
  if (code.is_number_float()) {
    double d = std::trunc(code.get<double>());
    return d == 0 || d == 1 || d == 200;
  }
  QString t = panel::textForm(code).trimmed();
  return t == QLatin1String("200") || t == QLatin1String("0") || t == QLatin1String("1");
}

std::optional<int64_t> PpanelAdapters::ni(const Json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_string()) {
    QString s = toQ(v.get_ref<const std::string&>()).trimmed();
    if (s.isEmpty()) return std::nullopt;
    return panel::parseIntText(s);
  }
  return panel::safeParseInt(v);
}

QString PpanelAdapters::ppanelQuantityToPeriodType(int64_t quantity) {
  return QStringLiteral("ppanel_q_") + QString::number(quantity);
}

// Prices 2000 against a list price of 3000 give 33.333..., and the trip through text rounds it to
// 33.33. No discount, or a list price of 0 or less, gives none, which also rules out dividing by
// zero.
std::optional<double> PpanelAdapters::tierDiscountOffPercentFromPrices(int64_t listPrice, int64_t price) {
  if (listPrice <= 0 || price >= listPrice) return std::nullopt;
  double pct = double(listPrice - price) / double(listPrice) * 100.0;
  return QString::number(pct, 'f', 2).toDouble();
}

}  // namespace ks
