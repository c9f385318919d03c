#pragma once
// What the app-screen tests share: the kit root as the app builds it (pinned fonts, the app's
// messages and kit labels, a root navigator key), the gallery pictures go to, and running a task
// on the tester's loop.
#include "platform/runtime/runtime.h"
#include "tests/support/gallery.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/state/state_binding.h"
#include "tessel_ui/app.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/ui_localizations.h"
#include "verdane/providers/runtime_state.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QImage>
#include <memory>
#include <optional>

namespace ks::testing {

inline tessel::ThemeDataPtr pinnedTheme(tessel::Brightness b) {
  tessel::ThemeDataOptions o;
  o.brightness = b;
  o.fontFamily = "DejaVu Sans";
  o.fontFamilyFallback = QStringList{};
  o.colorScheme = tessel::ThemeData::create(o)->colorScheme();
  o.elevatedColorScheme = tessel::elevatedScheme(o.colorScheme);
  return tessel::ThemeData::create(o);
}

// The app's message tables; loading one makes it the current catalogue, as at the app's root.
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

// The kit's view scope from the app's view size, as start-up's view-size manager publishes it.
inline tk::ViewPtr viewScoped(tk::ViewPtr child) {
  return tk::mk<tk::Consumer>([child](tk::BuildContext&, tk::WatchRef& ref) -> tk::ViewPtr {
    const ViewSize size = ref.watch(viewSizeProvider);
    return tk::mk<tessel::ViewScope>(tk::Size{size.width, size.height}, ref.watch(isMobileViewProvider), tk::Size{0, 0},
                                     child);
  });
}

using NavigatorKey = std::shared_ptr<tk::GlobalKey<tk::NavigatorState>>;

// The kit root's settings in English with the pinned light or dark theme and the liquid glass on
// or off; the caller adds the home page and what wraps the navigator.
inline tessel::TesselAppSettings kitSettings(NavigatorKey key, tessel::Brightness b = tessel::Brightness::light,
                                             bool glass = false) {
  tessel::TesselAppSettings s;
  s.navigatorKey = std::move(key);
  s.title = "Kestrova";
  s.theme = pinnedTheme(tessel::Brightness::light);
  s.darkTheme = pinnedTheme(tessel::Brightness::dark);
  s.themeMode = b == tessel::Brightness::dark ? tessel::ThemeMode::dark : tessel::ThemeMode::light;
  s.locale = QLocale(QLocale::English);
  s.localizationsDelegates = {std::make_shared<AppMessagesDelegate>(), tessel::uiLocalizationsDelegate(kitLabelsFor),
                              tk::widgetsLocalizationsDelegate()};
  s.supportedLocales = kitSupportedLocales();
  if (glass) s.glassQuality = tessel::LiquidGlassQuality::standard;
  return s;
}

// The kit root over `home` in English (or `locale`) with the pinned light or dark theme, the glass
// on or off.
// `around` wraps the navigator, as start-up's managers do.
inline tk::ViewPtr kitRoot(tk::ViewPtr home, NavigatorKey key, tessel::Brightness b = tessel::Brightness::light,
                           std::function<tk::ViewPtr(const QString&)> routes = {},
                           std::function<tk::ViewPtr(tk::ViewPtr)> around = {}, QLocale locale = QLocale(QLocale::English),
                           bool glass = false) {
  tessel::TesselAppSettings s = kitSettings(std::move(key), b, glass);
  s.locale = std::move(locale);
  if (around) s.builder = [around](tk::BuildContext&, tk::ViewPtr child) { return around(std::move(child)); };
  s.home = std::move(home);
  s.onGenerateRoute = std::move(routes);
  return tk::mk<tessel::TesselApp>(std::move(s));
}

// One page on the kit root in a window of `size` (a mobile view up to 600 wide), settled.
struct Framed {
  NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  tk::test::Tester t;
  Framed(tk::Size size, tk::ViewPtr page, tessel::Brightness b = tessel::Brightness::light, bool glass = false) : t(size) {
    auto around = [size](tk::ViewPtr c) -> tk::ViewPtr {
      return tk::mk<tessel::ViewScope>(size, size.width <= 600, tk::Size{0, 0}, c);
    };
    t.pumpView(kitRoot(page, nav, b, {}, around, QLocale(QLocale::English), glass));
    t.pumpAndSettle();
  }
};

inline QString galleryDir() { return kstest::galleryRoot(); }

inline QString saveToGallery(const QImage& img, const QString& name) {
  const QString path = galleryDir() + "/" + name + ".png";
  img.save(path);
  return path;
}

// Starts `task`; the holder gets its result once it ends (the test pumps meanwhile).
template <class T>
std::shared_ptr<std::optional<T>> started(QCoro::Task<T> task) {
  auto out = std::make_shared<std::optional<T>>();
  auto body = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<> {
    T value = co_await std::move(t);
    o->emplace(std::move(value));
  };
  rt::spawn(body(std::move(task), out), QStringLiteral("test task"));
  return out;
}

inline std::shared_ptr<bool> startedVoid(QCoro::Task<void> task) {
  auto out = std::make_shared<bool>(false);
  auto body = [](QCoro::Task<void> t, std::shared_ptr<bool> o) -> QCoro::Task<> {
    co_await std::move(t);
    *o = true;
  };
  rt::spawn(body(std::move(task), out), QStringLiteral("test task"));
  return out;
}

}  // namespace ks::testing
