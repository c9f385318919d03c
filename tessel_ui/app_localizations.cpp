/*
 * Bridges the application's message tables to the toolkit's localizations. One delegate hands out
 * a whole catalogue, the other wraps the same tables as the kit's labels, and both let the tables
 * decide which locales are supported. Views then read the loaded catalogue through their context.
 */
#include "tessel_ui/app_localizations.h"

#include "verdane/common/base/errors.h"


namespace tessel {

namespace {
class AppMessagesDelegate : public tk::LocalizationsDelegate<ks::AppLocalizations> {
 public:
  bool isSupported(const QLocale& l) const override {
    return ks::appLocalizationsDelegate().isSupported(ks::AppLocale::fromQLocale(l));
  }
  std::shared_ptr<const void> load(const QLocale& l) const override {
    // The catalogues are shared for the whole run: hand one out without owning it.
    const ks::AppLocalizations& t = ks::appLocalizationsDelegate().load(ks::AppLocale::fromQLocale(l));
    // Aliasing an empty owner gives a non-null pointer that counts and deletes nothing, so the
    // catalogue must outlive its readers.
    return std::shared_ptr<const void>(std::shared_ptr<const void>(), &t);
  }
};

// Answers at once, supports what the message tables support and never reloads.
class AppUiLocalizationsDelegate : public tk::LocalizationsDelegate<UiLocalizations> {
 public:
  bool isSupported(const QLocale& l) const override {
    return ks::appLocalizationsDelegate().isSupported(ks::AppLocale::fromQLocale(l));
  }
  std::shared_ptr<const void> load(const QLocale& l) const override {
    // Converts to the interface before the type is erased to void: a base may lie at another
    // address than the whole object, and a reader can only cast back to the type that was erased.
    std::shared_ptr<const UiLocalizations> labels =
        std::make_shared<const AppUiLocalizations>(ks::lookupAppLocalizations(ks::AppLocale::fromQLocale(l)));
    return labels;  // points at the label interface
  }
};
}  // namespace

std::vector<tk::DelegatePtr> appLocalizationsDelegates() {
  // Static, so each call returns the same delegate objects.
  static const std::vector<tk::DelegatePtr> delegates{std::make_shared<AppMessagesDelegate>(),
                                                      std::make_shared<AppUiLocalizationsDelegate>(),
                                                      tk::widgetsLocalizationsDelegate()};
  return delegates;
}

std::vector<QLocale> appSupportedLocales() {
  std::vector<QLocale> out;
  for (const ks::AppLocale& l : ks::supportedAppLocales()) out.push_back(QLocale(l.toString()));
  return out;
}

const ks::AppLocalizations& appLocalizationsOf(tk::BuildContext& ctx) {
  const auto* t = tk::Localizations::of<ks::AppLocalizations>(ctx);
  if (!t) throw ks::StateError("No application messages above this view");
  return *t;
}

}  // namespace tessel
