// Money text: one format in every language, negative amounts keep their sign after the symbol,
// typed decimals round half away from zero without binary floating-point drift.
#include <gtest/gtest.h>

#include "verdane/common/account/money.h"
#include <limits>
#include <unicode/locid.h>

using namespace ks::account;

namespace {

// Checks both directions of the money conversion through literal tables: integer cents to text
// under several ICU default locales, then typed text to optional cents, where no value means the
// text was refused. A last test chains the two, feeding parsed cents back to the formatter.
TEST(Money, FormatsTwoDecimalsWithoutGroupingInEveryLanguage) {
  struct Case { const char* symbol; int64_t cents; const char* text; };
  // The int64_t minimum is here because its magnitude, one more than the maximum, has no positive
  // int64_t counterpart, so plain negation would overflow.
  const Case cases[] = {
      {"¥", 1990, "¥19.90"},  {"¥", 5, "¥0.05"},          {"¥", 0, "¥0.00"},
      {"$", 1990, "$19.90"},  {"¥", 123456789, "¥1234567.89"}, {"¥", -150, "¥-1.50"},
      {"€", -5, "€-0.05"},    {"", 100, "1.00"},
      {"¥", std::numeric_limits<int64_t>::max(), "¥92233720368547758.07"},
      {"¥", std::numeric_limits<int64_t>::min(), "¥-92233720368547758.08"},
  };
  // The ICU default locale is process-wide, so it is put back below; EXPECT_EQ does not return on
  // failure, so a mismatch still reaches the restore.
  const icu::Locale saved = icu::Locale::getDefault();
  // Arabic and Persian digits, German and French separators must not leak into panel money.
  for (const char* locale : {"en_US", "ar_EG", "fa_IR", "de_DE", "fr_FR", "ru_RU", "zh_CN"}) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(locale), status);
    for (const Case& c : cases)
      EXPECT_EQ(formatMoney(QString::fromUtf8(c.symbol), c.cents), QString::fromUtf8(c.text)) << locale << " " << c.cents;
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(saved, status);
}

TEST(Money, ParsesTypedDecimalsToTheNearestCent) {
  struct Case { const char* text; std::optional<int64_t> cents; };
  // 1.005 must give 101, though as a double times 100 it falls just under 100.5.
  // 92233720368547758.075 is refused because rounding up gives ...08, one cent past the maximum.
  const Case cases[] = {
      {"12.345", 1235}, {"0.1", 10},    {"12", 1200},   {" 12.5 ", 1250}, {".5", 50},
      {"5.", 500},      {"0.145", 15},  {"1.005", 101}, {"1.0049999", 100}, {"0.994", 99},
      {"0.995", 100},   {"-1.005", -101}, {"+3", 300},  {"0", 0},        {"00.01", 1},
      {"", std::nullopt},   {"   ", std::nullopt}, {".", std::nullopt},    {"-", std::nullopt},
      {"1.2.3", std::nullopt}, {"1,000", std::nullopt}, {"1e3", std::nullopt}, {"abc", std::nullopt},
      {"12a", std::nullopt},   {"١٢", std::nullopt}, {"--1", std::nullopt},
      {"92233720368547758.07", std::numeric_limits<int64_t>::max()},
      {"92233720368547758.08", std::nullopt}, {"99999999999999999999", std::nullopt},
      {"92233720368547758.075", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseMoneyText(QString::fromUtf8(c.text)), c.cents) << c.text;
}

// Only texts with exactly two decimals can round-trip: "12.5" would come back as "12.50".
TEST(Money, ParsedTextFormatsBack) {
  for (const char* text : {"0.01", "19.90", "1234567.89"})
    EXPECT_EQ(formatMoney(QStringLiteral("¥"), *parseMoneyText(QString::fromLatin1(text))), QStringLiteral("¥") + QString::fromLatin1(text));
}

}  // namespace
