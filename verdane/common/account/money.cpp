#include "verdane/common/account/money.h"

#include <limits>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>

namespace ks::account {

namespace {

// The root locale keeps ASCII digits and "." in every app language; the formatter is immutable
// and thread-safe, so one serves every call.
const icu::number::LocalizedNumberFormatter& moneyFormatter() {
  static const icu::number::LocalizedNumberFormatter formatter =
      icu::number::NumberFormatter::withLocale(icu::Locale::getRoot())
          .scale(icu::number::Scale::powerOfTen(-2))
          .precision(icu::number::Precision::fixedFraction(2))
          .grouping(UNUM_GROUPING_OFF)
          .sign(UNUM_SIGN_NEVER);
  return formatter;
}

QString plainAmount(int64_t minorUnits) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = moneyFormatter().formatInt(minorUnits, status).toString(status);
  if (U_SUCCESS(status)) return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
  // ICU only fails on exhausted memory; the digits still come out right.
  const uint64_t magnitude = minorUnits < 0 ? 0 - uint64_t(minorUnits) : uint64_t(minorUnits);
  return QString::number(magnitude / 100) + QLatin1Char('.') + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString formatMoney(const QString& symbol, int64_t minorUnits) {
  const QString amount = plainAmount(minorUnits);
  // The symbol first, then the signed amount: -150 reads "¥-1.50".
  return minorUnits < 0 ? symbol + QLatin1Char('-') + amount : symbol + amount;
}

std::optional<int64_t> parseMoneyText(const QString& text) {
  const QString t = text.trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  // Exact decimal arithmetic: binary floating point would turn "0.145" into 14 cents.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t whole = 0;
  int wholeDigits = 0;
  for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i, ++wholeDigits) {
    const int d = t[i].unicode() - '0';
    if (whole > (kMax / 100 - d) / 10) return std::nullopt;
    whole = whole * 10 + d;
  }
  int fraction[3] = {0, 0, 0};
  int fractionDigits = 0;
  if (i < t.size() && t[i] == u'.') {
    for (++i; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i, ++fractionDigits) {
      const int d = t[i].unicode() - '0';
      if (fractionDigits < 3) fraction[fractionDigits] = d;
    }
  }
  if (i != t.size() || wholeDigits + fractionDigits == 0) return std::nullopt;
  const int64_t part = fraction[0] * 10 + fraction[1];
  if (whole > (kMax - part) / 100) return std::nullopt;
  int64_t cents = whole * 100 + part;
  // Half away from zero on the magnitude: only the third decimal decides.
  if (fraction[2] >= 5) {
    if (cents == kMax) return std::nullopt;
    ++cents;
  }
  return negative ? -cents : cents;
}

}  // namespace ks::account
