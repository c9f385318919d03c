#pragma once
// Shared pieces of the dashboard tests: the kit root with the app's messages and a pinned theme
// around a view inside a provider scope, and the gallery the pictures go to.
#include "platform/state/container.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "tessel_ui/app.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/ui_localizations.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/ui_localizations.h"
#include "tests/support/gallery.h"
#include "tests/verdane/ui/app_harness.h"
#include "verdane/views/dashboard/widgets/blocks.h"

#include <QDir>
#include <QImage>
#include <QString>

namespace ks::views::testing {

// The kit root's pinned themes and the app's messages, as every app-screen rig has them.
using ks::testing::AppMessagesDelegate;
using ks::testing::pinnedTheme;

struct HostOptions {
  tessel::Brightness brightness = tessel::Brightness::light;
  std::optional<DashboardDensity> density = DashboardDensity::standard;  // none: no density scope
  double scale = 1;
  QLocale locale{"en_US"};
  bool align = true;  // at the top left of the page, at its own size
  std::shared_ptr<tk::GlobalKeyBase> navigatorKey = nullptr;  // the root navigator's key, for dialogs
  bool scopeOverRoutes = false;  // the view scope over the navigator, so that sheets see it too
  std::optional<tessel::LiquidGlassQuality> glass = std::nullopt;  // none: glass off
};

// `child` on the dashboard's page colour under the kit root, in the container's scope.
inline tk::ViewPtr host(tk::ViewPtr child, sc::Container* container, HostOptions o = {}) {
  tessel::TesselAppSettings s = ks::testing::kitSettings(nullptr, o.brightness);
  s.locale = o.locale;
  s.navigatorKey = o.navigatorKey;
  s.glassQuality = o.glass;
  tk::ViewPtr body = o.align ? tk::mk<tk::Align>(tk::Alignment::topLeft(), child) : child;
  if (o.density) body = tk::mk<DashboardDensityScope>(*o.density, o.scale, body);
  if (o.scopeOverRoutes) {
    s.builder = [](tk::BuildContext& ctx, tk::ViewPtr routes) -> tk::ViewPtr {
      const tk::Size size = tk::MediaQuery::sizeOf(ctx);
      return tk::mk<tessel::ViewScope>(size, size.width <= 600, tk::Size{0, 0}, routes);
    };
    s.home = tk::mk<tk::Builder>([body](tk::BuildContext& ctx) -> tk::ViewPtr {
      return tk::mk<tk::ColoredBox>(DashboardColors::of(ctx).page, body);
    });
  } else {
    s.home = tk::mk<tk::Builder>([body](tk::BuildContext& ctx) -> tk::ViewPtr {
      const tk::Size size = tk::MediaQuery::sizeOf(ctx);
      return tk::mk<tessel::ViewScope>(size, size.width <= 600, tk::Size{0, 0},
                                       tk::mk<tk::ColoredBox>(DashboardColors::of(ctx).page, body));
    });
  }
  return tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(s), container);
}

inline QString galleryDir() { return kstest::galleryFolder("dashboard"); }

// Saves the picture under the gallery and returns its path.
inline QString saveToGallery(const QImage& img, const QString& name) {
  QString path = galleryDir() + "/" + name + ".png";
  img.save(path);
  return path;
}

}  // namespace ks::views::testing
