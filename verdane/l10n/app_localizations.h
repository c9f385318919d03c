#pragma once
// The app side of the catalogue: the current locale for code without a view,
// the loader that moves it, the stored language setting, the delegates and a
// localizations scope that a view tree can sit under.
#include <QList>
#include <QString>
#include <optional>

#include "verdane/l10n/l10n.h"
#include "verdane/l10n/ui_localizations.h"

namespace ks {

// The catalogue of the current locale (English until the first load).
const AppLocalizations& currentAppLocalizations();
AppLocale currentAppLocale();

// Replaces an unsupported locale by English, makes it the current locale and the
// default locale of number, date and plural formatting, and returns its catalogue.
const AppLocalizations& loadAppLocalizations(const AppLocale& locale);

// The stored language setting ("en", "zh_TW", "zh_Hant_TW") as a locale; no
// text, or a text of four or more parts, gives no locale (follow the system).
std::optional<AppLocale> getLocaleForString(const std::optional<QString>& text);

// The supported locales in the order the root declares them.
QList<AppLocale> supportedAppLocales();
// Picks the supported locale for the user's preferred locales, as the root's
// resolution does: Chinese of region TW goes to zh_TW whatever its script (HK,
// MO and Hant alone get zh); otherwise language and region, then language
// alone; English when nothing matches.
AppLocale resolveAppLocale(const QList<AppLocale>& preferred);

// The app's catalogue delegate (every load moves the current locale) and the kit delegate.
const LocalizationsDelegate<AppLocalizations>& appLocalizationsDelegate();
const LocalizationsDelegate<UiLocalizations>& uiLocalizationsDelegate();

// A localizations scope: loads the catalogue and the kit labels of a locale
// through the delegates and hands them to the views below it.
class LocalizationsScope : public LocalizationsContext {
 public:
  explicit LocalizationsScope(
      const AppLocale& locale,
      const LocalizationsDelegate<AppLocalizations>& appDelegate = appLocalizationsDelegate(),
      const LocalizationsDelegate<UiLocalizations>& uiDelegate = uiLocalizationsDelegate());

  const AppLocale& locale() const { return locale_; }
  const AppLocalizations* findAppLocalizations() const override { return app_; }
  const UiLocalizations* findUiLocalizations() const override { return ui_; }

 private:
  AppLocale locale_;
  const AppLocalizations* app_ = nullptr;
  const UiLocalizations* ui_ = nullptr;
};

}  // namespace ks
