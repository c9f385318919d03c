/*
 * Turns the application's settings into the root view tree, built from the inside out: each wrap
 * becomes an ancestor of what was wrapped before it. The state's build makes the navigator, puts
 * it into a lasting overlay and adds the text style, title, localizations and scroll and hero
 * scopes. The theme, text scale, glass and banner layers are built in a deferred step,
 * buildInside, whose context already lies below those outer scopes. The hero controller, the
 * overlay and its entry stay the same objects across rebuilds, while the navigator view is made
 * anew and swapped in.
 */
#include "tessel_ui/app.h"
#include "tessel_ui/controls/scrollbar.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"

#include "tessel_ui/theme/measure.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme_cross_fade.h"

#include <algorithm>

#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_scaler.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/default_selection_style.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/hero.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/tap_region.h"
#include "tessel_ui/shell/card_route.h"

namespace tessel {

tk::TextStyle fallbackTextStyle() {
  tk::TextStyle s;
  s.color = colorOf(0xD0FF0000u);
  s.families = QStringList{"monospace"};
  s.fontSize = 48;
  s.fontWeight = 900;
  s.decoration = tk::TextDecoration::underline;
  s.decorationStyle = tk::TextDecorationStyle::double_;
  s.decorationColor = colorOf(0xFFFFFF00u);
  return s;
}

ThemeDataPtr chooseTheme(const TesselAppSettings& s, Brightness platformBrightness) {
  bool dark = s.themeMode == ThemeMode::dark ||
              (s.themeMode == ThemeMode::system && platformBrightness == Brightness::dark);
  // A dark choice without a dark theme falls back to the ordinary theme.
  return dark && s.darkTheme ? s.darkTheme : s.theme;
}

QLocale resolvedLocale(const TesselAppSettings& s) {
  return tk::resolveLocale({s.locale.value_or(QLocale::system())}, s.supportedLocales);
}

double clampedTextScale(const TesselAppSettings& s, double platformFactor) {
  // A factor in the settings replaces the platform's; the two are not multiplied.
  double f = s.textScaleFactor.value_or(platformFactor);
  // std::clamp needs its upper bound to be no less than the lower one, so the minimum wins when
  // they cross: with minimum 1.5 and maximum 1.2 every factor becomes 1.5.
  return std::clamp(f, s.minTextScaleFactor, std::max(s.minTextScaleFactor, s.maxTextScaleFactor));
}

namespace {

// The clamped text scale: a fresh measure for each build, and the view settings below it with
// the scale replaced.
class TextScale : public tk::StatelessView {
 public:
  TextScale(TesselAppSettings s, tk::ViewPtr child) : settings(std::move(s)), child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    PlatformSettings platform = PlatformSettingsScope::of(ctx);
    double factor = clampedTextScale(settings, platform.textScaleFactor);
    // Looks up the theme and the locale from this context, so this view has to stay below Theme
    // (wrapped later in buildInside) and Localizations (added by TesselAppState::build).
    auto measure = Measure::withPainter(tk::TextScaler{factor}, Theme::of(ctx), tk::Localizations::localeOf(ctx));
    PlatformSettings scaled = platform;
    scaled.textScaleFactor = factor;
    tk::ViewPtr inner = child;
    // The view metrics below carry the clamped scale as a linear scaler.
    if (const auto* m = ctx.dependOn<tk::MediaQuery>()) {
      // Changes a copy, so views above this one keep the unclamped scaler.
      tk::MediaQueryData data = m->data;
      data.textScaler = tk::TextScaler{factor};
      inner = tk::mk<tk::MediaQuery>(data, inner);
    }
    return tk::mk<MeasureScope>(measure, tk::mk<PlatformSettingsScope>(scaled, inner));
  }
  TesselAppSettings settings;
  tk::ViewPtr child;
};

tk::ViewPtr buildInside(tk::BuildContext& ctx, const TesselAppSettings& s, tk::ViewPtr navigator,
                        tk::ViewPtr overlay) {
  // The overlay already shows the navigator, so the two are alternatives; the navigator is wrapped
  // here only when no overlay is given.
  tk::ViewPtr w = overlay ? overlay : tk::mk<OverlayLayer>(std::move(navigator));
  w = tk::mk<RemoteFocusAdapter>(false, w);
  if (s.builder) {
    auto builder = s.builder;
    // Runs the application's builder later, under a context below the layers added further down,
    // so it can look up the theme, the text scale and the glass scope.
    w = tk::mk<tk::Builder>([builder, w](tk::BuildContext& c) { return builder(c, w); });
  }
  w = tk::mk<BannerHost>(s.stackBanners, s.bannerTopOffset, w);
  // Tells text fields and menus of their group about presses outside them.
  w = tk::mk<tk::TapRegionSurface>(w);
  if (s.emojiFont) w = tk::mk<EmojiFont>(s.emojiFont->family, s.emojiFont->pattern, w);
  // The glass scope and host are present even when no quality is set, only switched off, so the
  // tree keeps its depth here when the setting changes. The standard quality then merely fills the
  // argument.
  bool glass = s.glassQuality.has_value();
  w = tk::mk<LiquidGlassScope>(glass, s.glassQuality.value_or(LiquidGlassQuality::standard),
                               tk::mk<LiquidGlassHost>(glass, w));
  w = tk::mk<TextScale>(s, w);
  w = tk::mk<ThemeCrossFade>(tk::ms(200), w);
  ThemeDataPtr theme = chooseTheme(s, PlatformSettingsScope::of(ctx).platformBrightness);
  // Runs with each build, so a change of theme or platform brightness also reaches the system
  // bars. The styles are crossed on purpose: a dark scheme needs light bar content.
  SystemChrome::setSystemUIOverlayStyle(theme->colorScheme()->isDark() ? SystemOverlayStyle::light
                                                                       : SystemOverlayStyle::dark);
  const ColorScheme& scheme = *theme->colorScheme();
  // The kit and the toolkit each have their own selection scope type, and a lookup finds only its
  // own, so both get the same colours. Change them together.
  w = tk::mk<DefaultSelectionStyle>(SelectionStyle{scheme.primary, textSelectionColorOf(scheme)}, w);
  w = tk::mk<tk::DefaultSelectionStyle>(tk::SelectionStyle{scheme.primary, textSelectionColorOf(scheme)}, w);
  return tk::mk<Theme>(theme, w);
}

// Keeps what must outlive a single build: the hero controller, and the overlay with the holder its
// entry reads.
class TesselAppState : public tk::State<TesselApp> {
 public:
  // Has to exist before the first build, which hands it to both the navigator and the scope.
  void initState() override { hero_ = std::make_shared<tk::HeroController>(); }
  void dispose() override {
    if (hero_) hero_->dispose();
    hero_.reset();
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    const TesselAppSettings& s = view().settings;
    // The base application: text outside any surface gets the fallback style.
    tk::ViewPtr navigator = navigatorView(s);
    tk::ViewPtr overlay = overlayView(navigator);
    // The builder's closure outlives this call, while s refers into the current view, so the
    // settings are captured by value.
    TesselAppSettings copy = s;
    tk::ViewPtr inner = tk::mk<tk::Builder>(
        [copy, navigator, overlay](tk::BuildContext& c) { return buildInside(c, copy, navigator, overlay); });
    tk::ViewPtr base = tk::mk<tk::DefaultTextStyle>(fallbackTextStyle(), inner);
    // The localizations, the title and the text style sit between the kit's outer scopes and
    // the pages, as a base application places them.
    base = tk::mk<AppTitle>(s.title, s.theme ? s.theme->colorScheme()->primary : Color(), base);
    base = tk::mk<tk::Localizations>(resolvedLocale(s), s.localizationsDelegates, base);
    return tk::mk<ScrollConfiguration>(BaseScrollBehavior{}, tk::mk<HeroControllerScope>(hero_, base));
  }

 private:
  // The root navigator: "/" is the home page; every page built by the route factory goes into
  // the application's page route, else a card page route. Navigation notifications go to the
  // app's callback.
  tk::ViewPtr navigatorView(const TesselAppSettings& s) {
    // With neither a home page nor a factory there is no navigator, and the overlay entry shows an
    // empty box instead.
    if (!s.home && !s.onGenerateRoute) return nullptr;
    auto nav = tk::mk<tk::Navigator>();
    // This is a raw pointer, so hero_ must live as long as the navigator uses it.
    nav->observers.push_back(hero_.get());  // the root's navigator reports its transitions to the hero controller
    auto home = s.home;
    auto factory = s.onGenerateRoute;
    auto pageRoute = s.pageRoute;
    nav->onGenerateRoute = [home, factory, pageRoute](const tk::RouteSettings& rs) -> tk::RoutePtr {
      tk::ViewPtr page;
      // The home page wins for "/"; without one, "/" goes to the factory like other names. A name
      // that yields no page gives a null route.
      if (rs.name == "/" && home) page = home;
      else if (factory) page = factory(rs.name);
      if (!page) return nullptr;
      if (pageRoute) return pageRoute(page, rs);
      return std::make_shared<CardPageRoute>([page](tk::BuildContext&) { return page; }, rs);
    };
    if (s.navigatorKey) nav->key = s.navigatorKey;
    tk::ViewPtr v = nav;
    if (s.onNavigationNotification) {
      auto cb = s.onNavigationNotification;
      // The std::any holds a pointer to the notification, so the callback must cast to
      // tk::NavigationNotification*, not to the value type. The callback's result is passed on as
      // the listener's.
      v = tk::mk<tk::NotificationListener<tk::NavigationNotification>>(
          [cb](tk::NavigationNotification& n) { return cb(std::any(&n)); }, v);
    }
    return v;
  }
  // One overlay entry, kept for the root's life, shows the current navigator.
  tk::ViewPtr overlayView(const tk::ViewPtr& navigator) {
    *shown_ = navigator;
    if (!entry_) {
      // Captures the shared holder and not the navigator itself: the entry is made once, and
      // reading through the holder at build time lets it show the latest navigator.
      auto shown = shown_;
      entry_ = std::make_shared<tk::OverlayEntry>([shown](tk::BuildContext&) -> tk::ViewPtr {
        return *shown ? *shown : tk::SizedBox::shrink();
      });
      overlay_ = tk::mk<tk::Overlay>(std::vector<tk::OverlayEntryPtr>{entry_});
    } else if (entry_->mounted()) {
      // The entry does not change when the navigator does, so it has to be told to rebuild. One
      // that is not mounted yet reads the holder at its first build.
      entry_->markNeedsBuild();
    }
    return overlay_;
  }
  std::shared_ptr<tk::ViewPtr> shown_ = std::make_shared<tk::ViewPtr>();
  tk::OverlayEntryPtr entry_;
  // Made once and returned by each later build, so the list with its single entry is not rebuilt.
  tk::ViewPtr overlay_;
  std::shared_ptr<tk::HeroController> hero_;
};

}  // namespace

std::unique_ptr<tk::StateBase> TesselApp::createState() const { return std::make_unique<TesselAppState>(); }

}  // namespace tessel
