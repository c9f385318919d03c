#pragma once
// Value readers shared by the account panel's records. Panels differ in how they type
// numbers and flags, so each record says which of these its fields go through.
#include "platform/base/json.h"
#include <QString>
#include <optional>

namespace ks::panel {

// An integer text as panels write them: optional sign, decimal digits or "0x" hex digits,
// white space around ignored. "12.5", "" and out-of-range values are not integers.
std::optional<int64_t> parseIntText(const QString& text);
// Real-number literal, white space around ignored.
std::optional<double> parseRealText(const QString& text);

// The text form of any JSON scalar as the panel meant it (12 -> "12", true -> "true",
// 1.0 -> "1.0"); objects and lists give their compact JSON.
QString textForm(const Json& v);

// null/missing -> none; integer; fraction truncated; integer text (parseIntText); else none.
std::optional<int64_t> safeParseInt(const Json& v);
// As safeParseInt with none -> 0.
int64_t safeParseIntRequired(const Json& v);
// null -> none; text taken; anything else its text form.
std::optional<QString> safeParseString(const Json& v);
// List of integers read with safeParseInt, dropping absent elements; not a list -> none.
std::optional<QList<int64_t>> safeParseIntList(const Json& v);

// Strict readings of the generated readers: null/missing -> none; a number (truncated)
// for numbers and a text for texts, anything else throws FormatError.
std::optional<int64_t> strictNumber(const Json& v);
std::optional<QString> strictText(const Json& v);

// The strict readings of the value under a key; errors name the key.
int64_t strictNumberAt(const Json& obj, const char* key, int64_t fallback = 0);
std::optional<int64_t> strictOptNumberAt(const Json& obj, const char* key);
std::optional<QString> strictTextAt(const Json& obj, const char* key);
// null -> "", anything else its text form.
QString textFormOrEmpty(const Json& v);
// JSON of optional values, none as null.
Json optJson(const std::optional<int64_t>& v);
Json optJson(const std::optional<QString>& v);

// true -> 1, false -> 0, an integer or a whole-valued real (1.0) itself, a number text,
// everything else (fractional reals too) -> 0.
int64_t boolToIntConverter(const Json& v);

// Value at key, null when missing.
const Json& at(const Json& obj, const char* key);
// First non-null of the keys.
const Json& firstOf(const Json& obj, std::initializer_list<const char*> keys);

// Seconds or milliseconds told apart by magnitude.
int64_t unixEpochToMillis(int64_t v);

}  // namespace ks::panel

namespace ks {

// The pure PPanel helpers that records read through.
struct PpanelAdapters {
  static bool isOkEnvelope(const Json& map);
  static std::optional<int64_t> ni(const Json& v);
  static QString ppanelQuantityToPeriodType(int64_t quantity);
  static std::optional<double> tierDiscountOffPercentFromPrices(int64_t listPrice, int64_t price);
};

}  // namespace ks
