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
  EXPECT_EQ(ConnectionEndReasonL10n::label(ConnectionEndReason::failed), std::nullopt);
  EXPECT_EQ(ProxyCardTypeL10n::label(ProxyCardType::loose), "Loose");
  EXPECT_EQ(ProxiesTypeL10n::label(ProxiesType::list), "List");

  loadAppLocalizations(AppLocale("zh", "TW"));
  EXPECT_EQ(ColorStyleL10n::label(ColorStyle::vivid), currentAppLocalizations().vividStyle());
  EXPECT_NE(ConnectionFailureKindL10n::label(ConnectionFailureKind::dns), "DNS failed");
  loadAppLocalizations(AppLocale("en"));
}

// The language list names every language by its own name, whichever language is current.
TEST(EnumLabels, EachLanguageIsNamedByItsOwnNameInEveryLanguage) {
  const std::pair<const char*, const char*> names[] = {
      {"en", "English"},      {"es", "Español"},  {"fr", "Français"}, {"ja", "日本語"},     {"ko", "한국어"},
      {"ru", "Русский"},      {"vi", "Tiếng Việt"}, {"zh", "中文简体"}, {"zh_CN", "中文简体"}, {"zh_TW", "中文繁體"},
      {"de_AT", "de_AT"},
  };
  for (const char* current : {"en", "es", "fr", "ja", "ko", "ru", "vi", "zh", "zh_TW"}) {
    const QStringList parts = QString::fromLatin1(current).split(u'_');
    loadAppLocalizations(parts.size() > 1 ? AppLocale(parts[0], parts[1]) : AppLocale(parts[0]));
    for (const auto& [tag, name] : names) EXPECT_EQ(LocaleL10n::label(tag), QString::fromUtf8(name)) << current << " " << tag;
  }
  loadAppLocalizations(AppLocale("en"));
}

// The compact form follows the default locale the app sets with its language.
TEST(NumExt, CompactCountsInTheDefaultLocale) {
  loadAppLocalizations(AppLocale("en"));
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0"}, {999, "999"}, {1234, "1.2K"}, {12345, "12K"}, {123456, "123K"}, {1250000, "1.3M"}, {-1500, "-1.5K"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(NumExt::compact(n), text) << n;
  loadAppLocalizations(AppLocale("ja"));
  EXPECT_EQ(NumExt::compact(12345), QStringLiteral("1.2万"));
  loadAppLocalizations(AppLocale("en"));
  EXPECT_EQ(NumExt::compact(12345), "12K");
}
