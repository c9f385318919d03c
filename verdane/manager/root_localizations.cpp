#include "verdane/manager/root_localizations.h"
#include "tessel_ui/ui_localizations.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/ui_localizations.h"

namespace ks {

namespace {
// The app's message tables; loading one also makes it the current catalogue.
class AppMessagesDelegate : public tk::LocalizationsDelegate<AppLocalizations> {
 public:
  bool isSupported(const QLocale& l) const override {
    return appLocalizationsDelegate().isSupported(AppLocale::fromQLocale(l));
  }
  std::shared_ptr<const void> load(const QLocale& l) const override {
    const AppLocalizations& t = appLocalizationsDelegate().load(AppLocale::fromQLocale(l));
    return std::shared_ptr<const void>(std::shared_ptr<const void>(), &t);
  }
};
}  // namespace

std::vector<tk::DelegatePtr> rootLocalizationsDelegates() {
  return {std::make_shared<AppMessagesDelegate>(), tessel::uiLocalizationsDelegate(kitLabelsFor),
          tk::widgetsLocalizationsDelegate()};
}

std::vector<QLocale> rootSupportedLocales() { return kitSupportedLocales(); }

}  // namespace ks
