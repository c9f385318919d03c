#pragma once
// The kit root: the theme for the current brightness, the selection colours, the theme
// cross-fade, the clamped text scale with its measure, the glass scope and host, the emoji
// font, the banner host, the application's builder, the focus adapter and an overlay layer
// around the application's pages.
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/routes.h"
#include "tessel_ui/overlays/banner.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/ui_localizations.h"

#include <QLocale>
#include <QRegularExpression>
#include <any>
#include <limits>

namespace tessel {

// Which theme the root shows: by the platform's brightness, or always light or dark.
enum class ThemeMode { system, light, dark };

// The family emoji are drawn in, and the pattern that finds them in a text.
struct EmojiFontSetting {
  QString family;
  std::shared_ptr<const QRegularExpression> pattern;
};

// Text that no kit surface styles: loud on purpose, so that it is noticed and moved into one.
// ("fallback style; consider putting your text in a surface")
tk::TextStyle fallbackTextStyle();

// Everything the kit root is handed at start-up; the application owns the navigator key and the
// callbacks' captures.
struct TesselAppSettings {
  std::shared_ptr<tk::GlobalKeyBase> navigatorKey;
  tk::ViewPtr home;
  std::function<tk::ViewPtr(const QString& routeName)> onGenerateRoute;
  // The route the root navigator shows a page in ("/" included); none: a card page route.
  std::function<tk::RoutePtr(tk::ViewPtr page, const tk::RouteSettings& settings)> pageRoute;
  std::function<bool(const std::any& notification)> onNavigationNotification;
  std::function<tk::ViewPtr(tk::BuildContext&, tk::ViewPtr child)> builder;
  QString title;
  ThemeDataPtr theme;
  ThemeDataPtr darkTheme;
  ThemeMode themeMode = ThemeMode::system;
  std::optional<QLocale> locale;  // none: the system's
  // What the localizations below the root load for its locale, made once at start-up: the
  // application's message tables, the kit's labels (uiLocalizationsDelegate over the application's
  // loader) and the toolkit's element texts.
  std::vector<tk::DelegatePtr> localizationsDelegates;
  std::vector<QLocale> supportedLocales;
  std::optional<double> textScaleFactor;
  double minTextScaleFactor = 0;
  double maxTextScaleFactor = std::numeric_limits<double>::infinity();
  std::optional<LiquidGlassQuality> glassQuality;
  std::optional<EmojiFontSetting> emojiFont;
  bool stackBanners = false;
  double bannerTopOffset = 0;
};

// The kit root: localizations, theme, text scale, glass, banners, overlay and the page stack
// around the application's pages, in the order the header lists.
class TesselApp : public tk::StatefulView {
 public:
  explicit TesselApp(TesselAppSettings s) : settings(std::move(s)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  TesselAppSettings settings;
};

// The application's title and colour (the light theme's primary), for whatever presents the
// application to the system.
class AppTitle : public tk::InheritedView {
 public:
  AppTitle(QString title, Color color, tk::ViewPtr child) : InheritedView(std::move(child)), title(std::move(title)), color(color) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    const auto& o = static_cast<const AppTitle&>(old);
    return o.title != title || !(o.color == color);
  }
  static const AppTitle* of(tk::BuildContext& ctx) { return ctx.dependOn<AppTitle>(); }
  QString title;
  Color color;
};

// The locale the root loads: the chosen one, else the system's, resolved against the supported ones.
QLocale resolvedLocale(const TesselAppSettings& s);
// The theme the root shows for the settings and the platform's brightness.
ThemeDataPtr chooseTheme(const TesselAppSettings& s, Brightness platformBrightness);
// The text scale the root applies.
double clampedTextScale(const TesselAppSettings& s, double platformFactor);

}  // namespace tessel
