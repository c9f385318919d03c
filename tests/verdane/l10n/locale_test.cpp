// Locale lookup, loading, the stored setting and the localizations scope.
#include <gtest/gtest.h>

#include <typeinfo>

#include "platform/base/errors.h"
#include "verdane/l10n/app_localizations.h"

namespace ks {
namespace {

struct LookupCase {
  AppLocale locale;
  const char* localeName;
};

TEST(Lookup, PicksTheCatalogueByLanguageAndChineseScript) {
  const LookupCase cases[] = {
      {AppLocale("en"), "en"},
      {AppLocale("en", "GB"), "en"},
      {AppLocale("es", "MX"), "es"},
      {AppLocale("fr", "CA"), "fr"},
      {AppLocale("ja"), "ja"},
      {AppLocale("ko", "KR"), "ko"},
      {AppLocale("ru", "RU"), "ru"},
      {AppLocale("vi"), "vi"},
      {AppLocale("zh"), "zh"},
      {AppLocale("zh", "CN"), "zh"},
      {AppLocale("zh", "SG"), "zh"},
      {AppLocale("zh", "TW"), "zh_TW"},
      // Only the region TW picks Traditional Chinese; the script is not consulted.
      {AppLocale("zh", "HK"), "zh"},
      {AppLocale("zh", "MO"), "zh"},
      {AppLocale::withScript("zh", "Hant"), "zh"},
      {AppLocale::withScript("zh", "Hant", "HK"), "zh"},
      {AppLocale::withScript("zh", "Hans", "TW"), "zh_TW"},
      {AppLocale::withScript("zh", "Hans", "HK"), "zh"},
      {AppLocale::withScript("zh", "Hans", "CN"), "zh"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lookupAppLocalizations(c.locale).localeName(), c.localeName) << c.locale.toString().toStdString();
  }
  // The cast succeeds for AppLocalizationsZh and for classes derived from it, so this line shows
  // that the Taiwan catalogue is a kind of the zh one. It cannot tell the two apart; the typeid
  // checks below do, since typeid on a reference to a polymorphic object gives its exact run-time
  // class.
  EXPECT_TRUE(dynamic_cast<const AppLocalizationsZh*>(&lookupAppLocalizations(AppLocale("zh", "TW"))));
  EXPECT_EQ(typeid(lookupAppLocalizations(AppLocale("zh", "TW"))), typeid(AppLocalizationsZhTw));
  EXPECT_EQ(typeid(lookupAppLocalizations(AppLocale("zh", "HK"))), typeid(AppLocalizationsZh));
  EXPECT_EQ(typeid(lookupAppLocalizations(AppLocale("zh", "CN"))), typeid(AppLocalizationsZh));
}

TEST(Lookup, UnsupportedLanguageFailsNamingTheLocale) {
  for (const AppLocale& l : {AppLocale("de", "DE"), AppLocale(""), AppLocale("iw")}) {
    try {
      lookupAppLocalizations(l);
      FAIL() << "no error for " << l.toString().toStdString();
    } catch (const ArgumentError& e) {
      EXPECT_TRUE(e.message().startsWith("AppLocalizations.delegate failed to load unsupported locale \""));
      // The locale is quoted as toString() writes it, not as it was passed: for iw the message
      // must hold "he".
      EXPECT_TRUE(e.message().contains(QStringLiteral("\"%1\"").arg(l.toString())));
    }
  }
}

TEST(LocaleText, DeprecatedCodesAreReplacedAndPartsJoined) {
  EXPECT_EQ(AppLocale("iw").toString(), "he");
  EXPECT_EQ(AppLocale("in", "ID").toString(), "id_ID");
  EXPECT_EQ(AppLocale::withScript("zh", "Hant", "TW").toString(), "zh_Hant_TW");
  EXPECT_EQ(AppLocale("ru", "RU").toString(), "ru_RU");
}

TEST(LocaleText, SystemLocalesMapToTheirCatalogue) {
  struct Case { QLocale locale; const char* localeName; };
  const Case cases[] = {
      {QLocale("en_US"), "en"},
      {QLocale("de_DE"), nullptr},
      {QLocale("zh_CN"), "zh"},
      {QLocale("zh_TW"), "zh_TW"},
      {QLocale("zh_HK"), "zh"},
      // Qt has no Traditional Chinese of Singapore and gives the one of Taiwan.
      {QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Singapore), "zh_TW"},
      {QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::HongKong), "zh"},
      {QLocale("ru_RU"), "ru"},
  };
  for (const auto& c : cases) {
    const AppLocale l = AppLocale::fromQLocale(c.locale);
    // A row without a name has to leave the loop here, because lookupAppLocalizations throws for
    // an unsupported language and there is nothing to compare.
    if (!c.localeName) {
      EXPECT_FALSE(isSupportedAppLocale(l)) << c.locale.name().toStdString();
      continue;
    }
    EXPECT_EQ(lookupAppLocalizations(l).localeName(), c.localeName) << c.locale.bcp47Name().toStdString();
  }
}

struct StoredCase {
  // nullopt stands for no stored setting, which is not the same as a stored empty string: the
  // first parses to nullopt, the second to a locale with an empty language.
  std::optional<QString> text;
  std::optional<AppLocale> expected;
};

TEST(StoredSetting, ParsesOneToThreeParts) {
  const StoredCase cases[] = {
      {std::nullopt, std::nullopt},
      {QString("en"), AppLocale("en")},
      {QString("zh_TW"), AppLocale("zh", "TW")},
      {QString("zh_Hant_TW"), AppLocale::withScript("zh", "Hant", "TW")},
      {QString("a_b_c_d"), std::nullopt},
      {QString(""), AppLocale("")},
      {QString("_"), AppLocale("", "")},
  };
  // The count of underscore-separated parts decides the result: one is the language, two add the
  // region, three put the script in between, and four give nullopt. "_" splits into two empty
  // parts, so it yields a locale and not nullopt. Two empty optionals compare equal, which covers
  // the nullopt rows.
  for (const auto& c : cases) EXPECT_EQ(getLocaleForString(c.text), c.expected) << c.text.value_or("<none>").toStdString();
}

TEST(Load, MovesTheCurrentLocaleAndFallsBackToEnglish) {
  // Runs first in this binary's process only when filtered; check the documented start value.
  EXPECT_EQ(&currentAppLocalizations(), &lookupAppLocalizations(currentAppLocale()));

  // Unlike the lookup, loading does not throw for de_DE. It returns the English catalogue and
  // records en as the current locale, so currentAppLocale() does not report de_DE.
  const auto& de = loadAppLocalizations(AppLocale("de", "DE"));
  EXPECT_EQ(typeid(de), typeid(AppLocalizationsEn));
  EXPECT_EQ(currentAppLocale(), AppLocale("en"));
  // A default-constructed QLocale is Qt's process-wide default, so loading also changes how Qt
  // formats numbers and dates by default.
  EXPECT_EQ(QLocale().name(), "en_US");

  const auto& ru = loadAppLocalizations(AppLocale("ru", "RU"));
  EXPECT_EQ(ru.localeName(), "ru");
  EXPECT_EQ(currentAppLocale(), AppLocale("ru", "RU"));
  EXPECT_EQ(currentAppLocalizations().localeName(), "ru");
  EXPECT_EQ(QLocale().name(), "ru_RU");

  // An empty language (stored "") is unsupported and ends in English.
  loadAppLocalizations(*getLocaleForString(QString("")));
  // Russian was current just before, so English here shows a real fallback and not a leftover.
  EXPECT_EQ(currentAppLocalizations().localeName(), "en");
}

TEST(Resolve, SupportedListAndRootResolution) {
  const QList<AppLocale> supported = supportedAppLocales();
  // Nine entries for eight languages, since Chinese appears as zh and as zh_TW. The fatal assert
  // also keeps first() and last() off an empty list.
  ASSERT_EQ(supported.size(), 9);
  EXPECT_EQ(supported.first(), AppLocale("en"));
  EXPECT_EQ(supported.last(), AppLocale("zh", "TW"));

  // preferred is in order of preference. The result is the supported entry, not the request: de is
  // passed over, then fr_FR comes back as plain fr.
  struct Case { QList<AppLocale> preferred; AppLocale expected; };
  const Case cases[] = {
      {{AppLocale("de", "DE")}, AppLocale("en")},
      {{AppLocale("de"), AppLocale("fr", "FR")}, AppLocale("fr")},
      {{AppLocale("zh", "CN")}, AppLocale("zh")},
      {{AppLocale("zh", "TW")}, AppLocale("zh", "TW")},
      {{AppLocale("zh", "HK")}, AppLocale("zh")},
      {{AppLocale::withScript("zh", "Hant")}, AppLocale("zh")},
      {{AppLocale::withScript("zh", "Hant", "TW")}, AppLocale("zh", "TW")},
      {{}, AppLocale("en")},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveAppLocale(c.preferred), c.expected);
}

TEST(Scope, HandsOutCatalogueAndKitLabelsOfItsLocale) {
  // Building the scope also makes the Japanese catalogue the current one; the check near the end
  // relies on that, as nothing here loads Japanese by hand.
  const LocalizationsScope scope(AppLocale("ja", "JP"));
  EXPECT_EQ(AppLocalizations::of(scope).localeName(), "ja");
  const UiLocalizations& ui = UiLocalizations::of(scope);
  const AppLocalizations& c = AppLocalizations::of(scope);
  // Each kit label is the catalogue message of the same name.
  const std::pair<QString, QString> labels[] = {
      {ui.back(), c.back()}, {ui.cancel(), c.cancel()}, {ui.clearSearch(), c.clearSearch()},
      {ui.close(), c.close()}, {ui.dialog(), c.dialog()}, {ui.hidePassword(), c.hidePassword()},
      {ui.more(), c.more()}, {ui.noSearchResults(), c.noSearchResults()}, {ui.reset(), c.reset()},
      {ui.search(), c.search()}, {ui.select(), c.select()}, {ui.showLess(), c.showLess()},
      {ui.showMore(), c.showMore()}, {ui.showPassword(), c.showPassword()}, {ui.sort(), c.sort()},
      {ui.submit(), c.submit()},
  };
  for (const auto& [kit, app] : labels) {
    EXPECT_EQ(kit, app);
    // Two empty labels would compare equal, so emptiness is checked apart.
    EXPECT_FALSE(kit.isEmpty());
  }
  EXPECT_EQ(currentAppLocalizations().localeName(), "ja");
  // The current locale is shared by the tests of this process, so English is put back.
  loadAppLocalizations(AppLocale("en"));
}

TEST(Scope, MissingScopeFails) {
  // A context that has neither catalogue. of() turns the null into a StateError and does not pass
  // it on.
  struct Empty : LocalizationsContext {
    const AppLocalizations* findAppLocalizations() const override { return nullptr; }
    const UiLocalizations* findUiLocalizations() const override { return nullptr; }
  } none;
  EXPECT_THROW(AppLocalizations::of(none), StateError);
  EXPECT_THROW(UiLocalizations::of(none), StateError);
}

TEST(Delegates, SupportEightLanguagesIgnoringRegionAndScript) {
  // Both app delegates answer by language alone: zh_HK and vi_Latn_VN are accepted although
  // neither has a catalogue of its own.
  for (const auto* d : {&AppLocalizations::delegate(), &appLocalizationsDelegate()}) {
    EXPECT_TRUE(d->isSupported(AppLocale("zh", "HK")));
    EXPECT_TRUE(d->isSupported(AppLocale::withScript("vi", "Latn", "VN")));
    EXPECT_FALSE(d->isSupported(AppLocale("de")));
    EXPECT_FALSE(d->shouldReload(*d));
  }
  EXPECT_TRUE(uiLocalizationsDelegate().isSupported(AppLocale("ko")));
  EXPECT_EQ(uiLocalizationsDelegate().load(AppLocale("fr")).cancel(), lookupAppLocalizations(AppLocale("fr")).cancel());
}

}  // namespace
}  // namespace ks
