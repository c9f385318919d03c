/*
 * Builds the app's view tree and ties its life to the boot object. The outer state puts the boot
 * object's container in scope, and inside it a consumer rebuilds the kit root whenever a watched
 * setting changes. The kit root's builder then wraps its child in the manager stack. After the
 * first frame the state either hands over to the boot object's attach step or exits, and its
 * disposal starts the exit sequence. One navigator key runs through all of this: the kit root, the
 * window manager and the first-frame check use the same one.
 */
#include "verdane/manager/root_view.h"
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/navigator.h"
#include "tessel_ui/app.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/emoji_font.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/core/events.h"
#include "verdane/manager/app_color_schemes.h"
#include "verdane/manager/app_state_manager.h"
#include "verdane/manager/boot.h"
#include "verdane/manager/core_manager.h"
#include "verdane/manager/desktop_ports.h"
#include "verdane/manager/connectivity.h"
#include "verdane/manager/proxy_manager.h"
#include "verdane/manager/root_localizations.h"
#include "verdane/manager/theme_manager.h"
#include "verdane/manager/tray_manager.h"
#include "verdane/manager/window_header.h"
#include "verdane/manager/window_manager.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_system.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/view_colors.h"
#include "verdane/providers/view_navigation.h"

namespace ks {

namespace {

// Publishes the locale the root resolved, after the frame that showed it, so that whatever
// draws outside the view tree (the tray) follows the language.
class LocaleManager : public tk::StatefulView {
 public:
  explicit LocaleManager(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class LocaleManagerState : public tk::State<LocaleManager> {
 public:
  void didChangeDependencies() override {
    const QLocale locale = tk::Localizations::localeOf(context());
    // This hook also runs for changes that leave the locale as it was; those must not queue
    // another publication.
    if (seen_ && *seen_ == locale) return;
    seen_ = locale;
    sc::Container* container = tk::ProviderScope::containerOf(context());
    std::weak_ptr<bool> alive = alive_;
    // Provider state is written after the frame because this hook runs while the tree is being
    // built, when a write could ask for rebuilds in the middle of it.
    tk::Scheduler::instance().addPostFrameCallback([this, alive, locale, container](tk::Duration) {
      // The token is tested first, since `this` may already be gone and mounted() would then read
      // freed memory. The locale is compared again so that only the latest is published: if it
      // goes from A to B before the frame ends, the callback for A finds B in seen_ and returns.
      if (alive.expired() || !mounted() || !seen_ || *seen_ != locale || !container) return;
      container->notifier(loadedLocaleProvider)->setState(AppLocale::fromQLocale(locale));
    });
  }
  tk::ViewPtr build(tk::BuildContext&) override { return view().child; }

 private:
  std::optional<QLocale> seen_;
  // Owned by this state alone, so the weak pointer held by a pending callback expires when the
  // state is destroyed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::unique_ptr<tk::StateBase> LocaleManager::createState() const { return std::make_unique<LocaleManagerState>(); }

tessel::ThemeMode kitThemeMode(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light: return tessel::ThemeMode::light;
    case ThemeMode::dark: return tessel::ThemeMode::dark;
    case ThemeMode::system: break;
  }
  // Following the system is the result for `system` and for a value outside the enum.
  return tessel::ThemeMode::system;
}

// The app's theme of each brightness, rebuilt only when its scheme, font family or locale list
// changes (switching the theme mode reuses both); owned by one kit root.
class AppThemes {
 public:
  // Returns the cached theme while all three inputs match the entry of that brightness, so an
  // unrelated rebuild gets the same pointer back. Otherwise it builds a new theme and overwrites
  // the entry.
  tessel::ThemeDataPtr get(const ColorSchemeKey& key, const std::optional<QString>& font,
                           const QList<QLocale>& locales) {
    // Each locale with its script: zh_Hant_HK and zh_Hans_HK choose different Han fonts.
    QStringList names;
    // The order of the list counts, because it is part of the key: Hong Kong Chinese before US
    // English gives "zh_Hant_HK,en_Latn_US", and the reverse order is a different entry.
    for (const QLocale& l : locales)
      names << QLocale::languageToCode(l.language()) + u'_' + QLocale::scriptToCode(l.script()) + u'_' +
                   QLocale::territoryToCode(l.territory());
    const QString joined = names.join(u',');
    std::optional<Entry>& entry = entries_[key.brightness == Brightness::dark ? 1 : 0];
    if (entry && entry->key == key && entry->font == font && entry->locales == joined) return entry->theme;
    const auto brightness = key.brightness == Brightness::dark ? tessel::Brightness::dark : tessel::Brightness::light;
    tessel::ThemeDataOptions o;
    o.brightness = brightness;
    o.colorScheme = appColorScheme(key);
    // Only the dark theme gets a separate scheme for elevated surfaces, derived from the base
    // scheme set just above.
    if (brightness == tessel::Brightness::dark) o.elevatedColorScheme = tessel::elevatedScheme(o.colorScheme);
    o.fontFamily = font;
    o.fontFamilyFallback = tessel::appFontFamilyFallback(font, locales);
    entry = Entry{key, font, joined, tessel::ThemeData::create(o)};
    return entry->theme;
  }

 private:
  struct Entry {
    ColorSchemeKey key;
    std::optional<QString> font;
    QString locales;
    tessel::ThemeDataPtr theme;
  };
  // Slot 0 is light and slot 1 is dark. Each keeps only its latest theme, so going back to an
  // earlier font builds it again.
  std::optional<Entry> entries_[2];
};

// The root: starts the first-frame work once and rebuilds the kit root when the language or the
// theme settings change.
class Application : public tk::StatefulView {
 public:
  // The boot object is held by reference and must outlive the view and its state; disposal still
  // uses its container.
  Application(Bootstrap& boot, RootPages pages) : boot(boot), pages(std::move(pages)) {}
  Bootstrap& boot;
  RootPages pages;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class ApplicationState : public tk::State<Application> {
 public:
  void initState() override {
    // Shared, so that the callback handed to the connectivity manager can keep the handler alive
    // without pointing back at this state.
    networkChanges_ = std::make_shared<NetworkChangeHandler>(view().boot.container());
    networkRestore_ = watchNetworkRestore(view().boot.container());
    std::weak_ptr<bool> alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback(
        [this, alive](tk::Duration) {
          if (alive.expired()) return;
          // A root whose navigator never mounted shows nothing the user could leave: the process ends.
          if (!view().pages.navigatorKey->currentElement()) {
            commonPrint().log(QStringLiteral("The root navigator is not mounted at the first frame; exiting"),
                              LogLevel::warning);
            view().boot.exitNow();
            return;
          }
          rt::spawn(view().boot.attach(), QStringLiteral("first frame"));
        },
        true);
  }

  // However the root goes (the window's close, the engine's teardown), the app leaves through the
  // one exit sequence.
  void dispose() override {
    *alive_ = false;
    networkRestore_.cancel();
    // Disposal cannot wait, so the exit sequence is started here and finishes on its own. The view
    // is still needed to reach the container, hence the base class's dispose comes last.
    rt::Future<void> exiting = view().boot.container().notifier(systemActionProvider)->handleExit();
    exiting.onSettled([] {});
    tk::State<Application>::dispose();
  }

  tk::ViewPtr build(tk::BuildContext&) override {
    auto handler = networkChanges_;
    std::function<void(const hostlink::NetworkState&)> onChanged = [handler](const hostlink::NetworkState& e) {
      (*handler)(e);
    };
    // The desktop window's system title bar is hidden: the app draws its own.
    DesktopSystemPorts* desktop = view().boot.desktop();
    // The header needs both the desktop ports and a window; without either, the managers are built
    // with no caption bar and no focus guard is added.
    const bool header = desktop && desktop->window();
    std::shared_ptr<tk::GlobalKeyBase> navigator = view().pages.navigatorKey;
    tk::ViewPtr root = buildAppRoot(view().pages, [onChanged, header, navigator](tk::ViewPtr child) {
      return buildManagerStack(std::move(child), onChanged, header, navigator);
    });
    if (header)
      root = tk::mk<HiddenWindowFocusGuard>(desktop->window(), std::move(root));
    // The scope goes on last and so encloses everything else: the consumer in the kit root and the
    // managers look up their container through it. It receives a pointer to a container the boot
    // object owns.
    return tk::mk<tk::ProviderScope>(root, &view().boot.container());
  }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<NetworkChangeHandler> networkChanges_;
  rt::StreamSubscription networkRestore_;
};

std::unique_ptr<tk::StateBase> Application::createState() const { return std::make_unique<ApplicationState>(); }

}  // namespace

// Wraps from the inside out, so each line encloses the ones before it and the last manager added
// is the outermost. Moving a line changes which managers are ancestors of which.
tk::ViewPtr buildManagerStack(tk::ViewPtr child,
                              std::function<void(const hostlink::NetworkState&)> onConnectivityChanged,
                              bool windowHeader, std::shared_ptr<tk::GlobalKeyBase> rootNavigator) {
  tk::ViewPtr v = std::move(child);
  if (windowHeader) v = tk::mk<WindowHeaderContainer>(std::move(v));
  v = tk::mk<ConnectivityManager>(std::move(onConnectivityChanged), std::move(v));
  v = tk::mk<CoreManager>(core::coreEventManager(), std::move(v));
  v = tk::mk<AppStateManager>(std::move(v));
  v = tk::mk<ProxyManager>(std::move(v));
  v = tk::mk<TrayManager>(std::move(v));
  WindowEvents windowEvents = nativeWindowEvents();
  // The navigator key has to be put into the events before they are moved into the window manager.
  windowEvents.rootNavigator = std::move(rootNavigator);
  v = tk::mk<WindowManager>(std::move(v), std::move(windowEvents));
  v = tk::mk<ThemeManager>(std::move(v));
  v = tk::mk<LocaleManager>(std::move(v));
  v = tk::mk<AppEnvManager>(std::move(v));
  return v;
}

tk::ViewPtr buildAppRoot(RootPages pages, std::function<tk::ViewPtr(tk::ViewPtr)> wrap) {
  // Created once outside the builder and captured by it, so the theme cache survives the
  // consumer's rebuilds. Inside the builder it would start empty each time.
  auto themes = std::make_shared<AppThemes>();
  return tk::mk<tk::Consumer>([pages = std::move(pages), wrap = std::move(wrap), themes](
                                  tk::BuildContext&, tk::WatchRef& ref) -> tk::ViewPtr {
    const AppSettingProps app = ref.watch(appSettingProvider);
    const ThemeProps theme = ref.watch(themeSettingProvider);
    // Both schemes are watched whatever the theme mode is, because the kit root is always given a
    // light and a dark theme.
    const ColorSchemeKey lightKey = ref.watch(genColorSchemeProvider(ColorSchemeRequest{Brightness::light, {}, {}}));
    const ColorSchemeKey darkKey = ref.watch(genColorSchemeProvider(ColorSchemeRequest{Brightness::dark, {}, {}}));
    // Banners stack on wide windows and start below the header and the pages' bars.
    const bool mobile = ref.watch(isMobileViewProvider);
    const double bannerTop = ref.watch(overlayTopOffsetProvider);
    const std::optional<AppLocale> locale = getLocaleForString(app.locale);
    // The chosen language first, then the system's, so that Han text picks the reader's fonts.
    QList<QLocale> locales;
    // With Japanese chosen on an English system the list is Japanese, then English. With no choice
    // it holds just the system's locales, and with no binding either it stays empty.
    if (locale) locales << QLocale(locale->toString());
    if (tk::Binding* binding = tk::Binding::instance()) locales << binding->platform().locales();
    tessel::TesselAppSettings s;
    s.title = QStringLiteral("Kestrova");
    s.navigatorKey = pages.navigatorKey;
    if (pages.home) s.home = pages.home();
    if (pages.route) s.onGenerateRoute = pages.route;
    s.pageRoute = pages.pageRoute;
    // Navigation notifications end at the app: nothing above it acts on them.
    s.onNavigationNotification = [](const std::any&) { return true; };
    // The managers sit inside the kit root, below its themes and localizations; that is what lets
    // the locale manager read the locale the root resolved. Without `wrap` the child is shown
    // bare.
    if (wrap) s.builder = [wrap](tk::BuildContext&, tk::ViewPtr child) { return wrap(std::move(child)); };
    s.theme = themes->get(lightKey, theme.fontFamily, locales);
    s.darkTheme = themes->get(darkKey, theme.fontFamily, locales);
    s.themeMode = kitThemeMode(theme.themeMode);
    s.locale = rootLocale(locale);
    // When scaling is switched off the field is left alone, so the kit's own default applies. The
    // same holds below for a glass mode that is neither ultra nor standard.
    if (theme.textScale.enable) s.textScaleFactor = theme.textScale.scale;
    if (theme.liquidGlass == LiquidGlassMode::ultra) s.glassQuality = tessel::LiquidGlassQuality::ultra;
    else if (theme.liquidGlass == LiquidGlassMode::standard) s.glassQuality = tessel::LiquidGlassQuality::standard;
    s.localizationsDelegates = rootLocalizationsDelegates();
    s.supportedLocales = rootSupportedLocales();
    if (pages.emojiPattern) s.emojiFont = tessel::EmojiFontSetting{QString::fromLatin1(tessel::kEmojiFontFamily), pages.emojiPattern};
    s.stackBanners = !mobile;
    s.bannerTopOffset = bannerTop;
    s.minTextScaleFactor = 0.8;
    s.maxTextScaleFactor = 1.4;
    return tk::mk<tessel::TesselApp>(std::move(s));
  });
}

tk::ViewPtr buildRootView(Bootstrap& boot, RootPages pages) {
  // The first frame asks the navigator's key whether it mounted, so the root always has one.
  if (!pages.navigatorKey) pages.navigatorKey = tk::globalKey<tk::NavigatorState>("root navigator");
  return tk::mk<Application>(boot, std::move(pages));
}

}  // namespace ks
