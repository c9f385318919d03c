#include "verdane/l10n/ui_localizations.h"

#include "verdane/l10n/app_localizations.h"

namespace ks {

std::shared_ptr<const tessel::UiLocalizations> kitLabelsFor(const QLocale& locale) {
  const AppLocale l = AppLocale::fromQLocale(locale);
  if (!isSupportedAppLocale(l)) return nullptr;
  // The labels live for the whole run: hand them out without owning them.
  const tessel::UiLocalizations& labels = appUiLocalizationsFor(lookupAppLocalizations(l));
  return std::shared_ptr<const tessel::UiLocalizations>(std::shared_ptr<const void>(), &labels);
}

std::vector<QLocale> kitSupportedLocales() {
  std::vector<QLocale> out;
  for (const AppLocale& l : supportedAppLocales()) out.push_back(QLocale(l.toString()));
  return out;
}

}  // namespace ks
