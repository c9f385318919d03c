#include "verdane/app/app_root.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/localizations.h"
#include "tessel_ui/app.h"
#include "tessel_ui/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/ui_localizations.h"

namespace ks {

namespace {
// The app's message tables; loading one also makes it the current catalogue.
class AppMessagesDelegate : public tk::LocalizationsDelegate<AppLocalizations> {
 public:
  bool isSupported(const QLocale& l) const override { return appLocalizationsDelegate().isSupported(AppLocale::fromQLocale(l)); }
  std::shared_ptr<const void> load(const QLocale& l) const override {
    const AppLocalizations& t = appLocalizationsDelegate().load(AppLocale::fromQLocale(l));
    return std::shared_ptr<const void>(std::shared_ptr<const void>(), &t);
  }
};

// The theme's surface, until the app's shell is the first page.
tk::ViewPtr emptySurface() {
  return tk::mk<tk::Builder>([](tk::BuildContext& ctx) -> tk::ViewPtr {
    return tk::SizedBox::expand(tk::mk<tk::ColoredBox>(tessel::Theme::of(ctx)->colorScheme()->surface));
  });
}
}  // namespace

tk::ViewPtr buildAppRoot(tk::ViewPtr home) {
  tessel::TesselAppSettings s;
  s.home = home ? std::move(home) : emptySurface();
  s.title = QStringLiteral("Kestrova");
  s.theme = tessel::ThemeData::create();
  tessel::ThemeDataOptions dark;
  dark.brightness = tessel::Brightness::dark;
  s.darkTheme = tessel::ThemeData::create(dark);
  s.themeMode = tessel::ThemeMode::system;
  s.localizationsDelegates = {std::make_shared<AppMessagesDelegate>(), tessel::uiLocalizationsDelegate(kitLabelsFor),
                              tk::widgetsLocalizationsDelegate()};
  s.supportedLocales = kitSupportedLocales();
  return tk::mk<tessel::TesselApp>(std::move(s));
}

}  // namespace ks
