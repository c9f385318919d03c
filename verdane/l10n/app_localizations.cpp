#include "verdane/l10n/app_localizations.h"

#include <unicode/locid.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/errors.h"

namespace ks {

namespace {

std::mutex& localeMutex() {
  static std::mutex m;
  return m;
}
AppLocale& currentLocaleSlot() {
  static AppLocale locale(QStringLiteral("en"));
  return locale;
}

class AppCatalogueDelegate : public LocalizationsDelegate<AppLocalizations> {
 public:
  bool isSupported(const AppLocale& locale) const override { return isSupportedAppLocale(locale); }
  const AppLocalizations& load(const AppLocale& locale) const override {
    return loadAppLocalizations(locale);
  }
};

class UiDelegate : public LocalizationsDelegate<UiLocalizations> {
 public:
  bool isSupported(const AppLocale& locale) const override { return isSupportedAppLocale(locale); }
  const UiLocalizations& load(const AppLocale& locale) const override {
    return appUiLocalizationsFor(lookupAppLocalizations(locale));
  }
};

}  // namespace

AppLocale currentAppLocale() {
  std::lock_guard lock(localeMutex());
  return currentLocaleSlot();
}

const AppLocalizations& currentAppLocalizations() {
  return lookupAppLocalizations(currentAppLocale());
}

const AppLocalizations& loadAppLocalizations(const AppLocale& requested) {
  const AppLocale locale =
      AppLocalizations::delegate().isSupported(requested) ? requested : AppLocale(QStringLiteral("en"));
  {
    std::lock_guard lock(localeMutex());
    currentLocaleSlot() = locale;
  }
  const QString name = locale.toString();
  QLocale::setDefault(QLocale(name));
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale(name.toUtf8().constData()), status);
  return lookupAppLocalizations(locale);
}

std::optional<AppLocale> getLocaleForString(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QStringList parts = text->split(u'_');
  switch (parts.size()) {
    case 1: return AppLocale(parts[0]);
    case 2: return AppLocale(parts[0], parts[1]);
    case 3: return AppLocale::withScript(parts[0], parts[1], parts[2]);
    default: return std::nullopt;
  }
}

QList<AppLocale> supportedAppLocales() {
  QList<AppLocale> out;
  for (const char* code : {"en", "es", "fr", "ja", "ko", "ru", "vi", "zh"})
    out.append(AppLocale(QString::fromLatin1(code)));
  out.append(AppLocale(QStringLiteral("zh"), QStringLiteral("TW")));
  return out;
}

AppLocale resolveAppLocale(const QList<AppLocale>& preferred) {
  const QList<AppLocale> supported = supportedAppLocales();
  // A language match only counts when no later preference matches exactly.
  std::optional<AppLocale> languageMatch;
  for (const AppLocale& wanted : preferred) {
    const QString language = wanted.canonicalLanguage();
    if (isTraditionalChinese(wanted)) return AppLocale(QStringLiteral("zh"), QStringLiteral("TW"));
    for (const AppLocale& s : supported) {
      if (s.languageCode != language) continue;
      if (!wanted.countryCode.isEmpty() && s.countryCode == wanted.countryCode) return s;
      if (!languageMatch && s.countryCode.isEmpty()) languageMatch = s;
    }
    if (languageMatch) return *languageMatch;
  }
  return supported.first();
}

const LocalizationsDelegate<AppLocalizations>& appLocalizationsDelegate() {
  static const AppCatalogueDelegate instance;
  return instance;
}

const LocalizationsDelegate<UiLocalizations>& uiLocalizationsDelegate() {
  static const UiDelegate instance;
  return instance;
}

const UiLocalizations& UiLocalizations::of(const LocalizationsContext& context) {
  const UiLocalizations* found = context.findUiLocalizations();
  if (!found) throw StateError("No localizations scope above this view");
  return *found;
}

const AppUiLocalizations& appUiLocalizationsFor(const AppLocalizations& localizations) {
  static const auto all = [] {
    std::vector<std::unique_ptr<AppUiLocalizations>> v;
    for (int i = 0; i < l10n::kLanguageCount; ++i)
      v.push_back(std::make_unique<AppUiLocalizations>(
          appLocalizationsFor(static_cast<l10n::Language>(i))));
    return v;
  }();
  return *all[static_cast<int>(localizations.catalogueLanguage())];
}

LocalizationsScope::LocalizationsScope(const AppLocale& locale,
                                       const LocalizationsDelegate<AppLocalizations>& appDelegate,
                                       const LocalizationsDelegate<UiLocalizations>& uiDelegate)
    : locale_(resolveAppLocale({locale})) {
  if (appDelegate.isSupported(locale_)) app_ = &appDelegate.load(locale_);
  if (uiDelegate.isSupported(locale_)) ui_ = &uiDelegate.load(locale_);
}

}  // namespace ks
