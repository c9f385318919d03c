#include "verdane/manager/root_localizations.h"
#include "platform/toolkit/widgets/text_selection_labels.h"
#include "tessel_ui/theme/ui_localizations.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"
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
// The text fields' and selectable texts' action labels, from the catalogue.
std::optional<tk::TextSelectionLabels> selectionLabelsFor(const QLocale& locale) {
  const AppLocale l = AppLocale::fromQLocale(locale);
  if (!isSupportedAppLocale(l)) return std::nullopt;
  const AppLocalizations& t = lookupAppLocalizations(l);
  return tk::TextSelectionLabels{t.cut(), t.copy(), t.paste(), t.selectAll()};
}
}  // namespace

std::vector<tk::DelegatePtr> rootLocalizationsDelegates() {
  static const tk::DelegatePtr selectionLabels = tk::textSelectionLabelsDelegate(selectionLabelsFor);
  return {std::make_shared<AppMessagesDelegate>(), tessel::uiLocalizationsDelegate(kitLabelsFor),
          tk::widgetsLocalizationsDelegate(), selectionLabels};
}

std::vector<QLocale> rootSupportedLocales() { return kitSupportedLocales(); }

QLocale rootLocale(const std::optional<AppLocale>& chosen, const QLocale& system) {
  // Resolved here, not by the kit: QLocale gives zh_HK and zh_TW the same implied script, and the
  // kit's match by script would show a Hong Kong system the Taiwan texts.
  const AppLocale wanted = chosen ? *chosen : AppLocale::fromQLocale(system);
  return QLocale(resolveAppLocale({wanted}).toString());
}

}  // namespace ks
