/*
 * Checks the texts shown for enum values and languages, and the two number formats. Loading a
 * locale changes state shared by the whole process, so each test loads what it needs and puts
 * English back at the end for whatever runs next. Labels and compact counts follow that state;
 * grouped counts must not.
 */
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/enum_labels.h"
#include "verdane/models/app/num_ext.h"
#include <gtest/gtest.h>

using namespace ks;

// Each label follows the current locale, not the one that was current when first asked.
TEST(EnumLabels, FollowTheCurrentLocale) {
  loadAppLocalizations(AppLocale("en"));
  EXPECT_EQ(ModeL10n::label(Mode::rule), "Smart");
  EXPECT_EQ(ModeL10n::label(Mode::direct), "Direct");
  EXPECT_EQ(ColorStyleL10n::label(ColorStyle::monochrome), "Monochrome");
  EXPECT_EQ(ConnectionFailureKindL10n::label(ConnectionFailureKind::dns), "DNS failed");
  EXPECT_EQ(ConnectionFailureKindL10n::label(ConnectionFailureKind::timeout), "Timeout");
  EXPECT_EQ(ConnectionEndReasonL10n::label(ConnectionEndReason::core), "Closed by the Core");
  EXPECT_EQ(ConnectionEndReasonL10n::label(ConnectionEndReason::timeout), "Timeout");
  // This reason has no label, which is reported as an absent value and not as an empty text.
  EXPECT_EQ(ConnectionEndReasonL10n::label(ConnectionEndReason::failed), std::nullopt);
  EXPECT_EQ(ProxyCardTypeL10n::label(ProxyCardType::loose), "Loose");
  EXPECT_EQ(ProxiesTypeL10n::label(ProxiesType::list), "List");

  loadAppLocalizations(AppLocale("zh", "TW"));
  // The expected text is taken from the current localizations, so a label cached under English
  // would fail here.
  EXPECT_EQ(ColorStyleL10n::label(ColorStyle::vivid), currentAppLocalizations().vividStyle());
  EXPECT_NE(ConnectionFailureKindL10n::label(ConnectionFailureKind::dns), "DNS failed");
  loadAppLocalizations(AppLocale("en"));
}

// The language list names each language in the current language; Vietnamese keeps its own name
// and an unknown locale its text form.
TEST(EnumLabels, EachLanguageIsNamedInTheCurrentLanguage) {
  // "zh" and "zh_CN" both name Simplified Chinese, and "zh_TW" the traditional form. The tag
  // "de_AT" has no name in the list and comes back unchanged.
  struct Case {
    const char* current;
    const char* tag;
    const char* name;
  } cases[] = {
      {"en", "en", "English"},      {"en", "zh", "Simplified Chinese"}, {"ja", "en", "英語"},
      {"ja", "ja", "日本語"},       {"zh", "es", "西班牙语"},           {"zh", "zh_CN", "中文简体"},
      {"zh_TW", "zh", "中文簡體"},  {"zh_TW", "zh_TW", "中文繁體"},      {"ru", "fr", "Французский"},
      {"fr", "vi", "Tiếng Việt"},   {"ko", "de_AT", "de_AT"},
  };
  for (const Case& c : cases) {
    // "zh_TW" splits into language and region and needs the two-part locale, while "ja" gives a
    // single part.
    const QStringList parts = QString::fromLatin1(c.current).split(u'_');
    loadAppLocalizations(parts.size() > 1 ? AppLocale(parts[0], parts[1]) : AppLocale(parts[0]));
    EXPECT_EQ(LocaleL10n::label(c.tag), QString::fromUtf8(c.name)) << c.current << " " << c.tag;
  }
  loadAppLocalizations(AppLocale("en"));
}

// The compact form follows the default locale the app sets with its language.
TEST(NumExt, CompactCountsInTheDefaultLocale) {
  loadAppLocalizations(AppLocale("en"));
  // Below two whole digits one decimal is kept: 1234 is 1.2K but 12345 is 12K. 1250000 is exactly
  // 1.25 million and rounds up to 1.3M, and a negative count is shortened by its magnitude.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0"}, {999, "999"}, {1234, "1.2K"}, {12345, "12K"}, {123456, "123K"}, {1250000, "1.3M"}, {-1500, "-1.5K"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(NumExt::compact(n), text) << n;
  loadAppLocalizations(AppLocale("ja"));
  // Japanese counts in units of ten thousand: 12345 / 10000 = 1.2345, shown as 1.2.
  EXPECT_EQ(NumExt::compact(12345), QStringLiteral("1.2万"));
  loadAppLocalizations(AppLocale("en"));
  EXPECT_EQ(NumExt::compact(12345), "12K");
}

// Counts read by the English decimal pattern whatever the app's language.
TEST(NumExt, GroupedCountsReadTheEnglishWayInEveryLanguage) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {-1500, "-1,500"},
  };
  for (const char* language : {"en", "fr", "ja", "ru"}) {
    loadAppLocalizations(AppLocale(language));
    for (const auto& [n, text] : cases) EXPECT_EQ(NumExt::grouped(n), text) << language << " " << n;
  }
  loadAppLocalizations(AppLocale("en"));
}
