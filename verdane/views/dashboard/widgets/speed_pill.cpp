/*
 * Draws the toolbar pill with the current speeds, and the cards that open a dashboard page. The
 * pill is layered: the outer view watches whether there is a run time, an inner one follows the
 * newest traffic sample, and the content view formats and paints the two numbers it is given. The
 * three entry buttons share one helper, which looks the page up when tapped and logs a warning if
 * there is none.
 */
#include "verdane/views/dashboard/widgets/speed_pill.h"

#include "platform/base/logger.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/fitted_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button_size.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/l10n.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/glyphs.h"
#include "verdane/views/dashboard/widgets/pages.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
using namespace tessel;

QString speedText(double bytesPerSecond) {
  const TrafficShow s = trafficShowOf(bytesPerSecond);
  return s.value + s.unit + QStringLiteral("/s");
}

namespace {
// Equality lets selected values be compared, so a new sample with the same two speeds needs no
// rebuild.
struct Speeds {
  double up = 0, down = 0;
  bool operator==(const Speeds&) const = default;
};

class LivePill : public tk::ConsumerView {
 public:
  ViewPtr build(tk::BuildContext&, tk::WatchRef& ref) const override {
    // The newest sample is the last in the list. An empty list gives 0 for both speeds, and a
    // field that holds no number counts as 0: a null upload beside a download of 2048 gives 0 up
    // and 2048 down.
    const Speeds s = ref.watch(sc::select(trafficsProvider, [](const FixedList<Traffic>& l) {
      if (l.isEmpty()) return Speeds{};
      const Traffic& t = l[l.size() - 1];
      auto num = [](const Json& j) { return j.is_number() ? j.get<double>() : 0.0; };
      return Speeds{num(t.up), num(t.down)};
    }));
    // Scales down only, so the pill shrinks in a tight space but isn't enlarged in a wide one. The
    // repaint boundary keeps its frequent changes from repainting what is around it.
    auto fit = mk<tk::FittedBox>(tk::BoxFit::scaleDown, mk<SpeedPillContent>(s.up, s.down));
    return mk<tk::RepaintBoundary>(mk<tk::Center>(fit));
  }
};
}  // namespace

ViewPtr DashboardSpeedPill::build(tk::BuildContext&) const {
  return mk<tk::Consumer>([](tk::BuildContext&, tk::WatchRef& ref) -> ViewPtr {
    // Reducing the run time to a yes or no keeps its changes from rebuilding the pill.
    const bool running = ref.watch(sc::select(runTimeProvider, [](const std::optional<int64_t>& t) { return t.has_value(); }));
    if (!running) return mk<tk::SizedBox>(0, 0);
    // A separate view, so that the traffic is watched from here only while there is a run time.
    return mk<LivePill>();
  });
}

ViewPtr SpeedPillContent::build(tk::BuildContext& ctx) const {
  const auto& scheme = *Theme::of(ctx)->colorScheme();
  // Digits of equal width keep the pill from jittering as the speeds change.
  const tk::TextStyle style = TextStyleExtension::toTabular(AppTextStyles::of(ctx, AppTextStyle::footnote, true));
  auto part = [&](const GlyphPtr& g, Color c, double v) -> ViewPtr {
    auto icon = mk<GlyphIcon>(g);
    icon->size = 14;
    icon->color = c;
    auto t = mk<tk::Text>(speedText(v), style);
    t->maxLines = 1;
    t->softWrap = false;
    auto r = mk<tk::Row>(tk::Views{icon, t});
    r->spacing = 4;
    r->mainAxisSize = tk::MainAxisSize::min;
    return r;
  };
  auto divider = mk<tk::SizedBox>(1, 14, mk<tk::ColoredBox>(scheme.outlineVariant));
  // Download is drawn first, although the constructor takes the upload first.
  auto row = mk<tk::Row>(tk::Views{part(DashboardGlyphs::arrowDown(), scheme.primary, down), divider,
                                   part(DashboardGlyphs::arrowUp(), DashboardColors::of(ctx).upload, up)});
  row->spacing = 10;
  row->mainAxisSize = tk::MainAxisSize::min;
  auto box = mk<tk::SizedBox>(-1, extentOf(TonalButtonSize::bar),
                              mk<tk::Padding>(tk::EdgeInsets::symmetric(14, 0), mk<tk::Center>(row)));
  // Both looks round the ends by half the bar's height, which makes a full pill: a height of 40
  // would give a radius of 20.
  if (TonalButtonTheme::glassOf(ctx)) {
    auto glass = mk<LiquidGlass>(LiquidGlassStyle::regular(scheme), box);
    glass->borderRadius = tk::BorderRadius::circular(extentOf(TonalButtonSize::bar) / 2);
    return glass;
  }
  tk::ShapeDecoration pill;
  pill.color = surfaceLevelColorOf(SurfaceScope::raisedOf(ctx), scheme);
  pill.shape = AppShape::all(extentOf(TonalButtonSize::bar) / 2);
  return mk<tk::ShapeDecoratedBox>(pill, box);
}

ViewPtr DashboardEntryCard::build(tk::BuildContext&) const {
  auto header = mk<DashboardCardHeader>(glyph, title);
  header->chevron = true;
  auto card = mk<DashboardCard>(header);
  card->onTap = onTap;
  card->semanticLabel = title;
  return card;
}

namespace {
// An entry card that opens one of the dashboard's pages in the extended sheet.
ViewPtr entryCard(tk::BuildContext& ctx, const GlyphPtr& glyph, QString title,
                  std::function<ViewPtr(const DashboardPages&)> page) {
  tk::BuildContext* c = &ctx;
  return mk<DashboardEntryCard>(glyph, std::move(title), tk::Fn<void()>([c, page] {
                                  // Looked up on the tap rather than in build(), so the card uses
                                  // the pages present at that moment.
                                  DashboardPagesPtr pages = dashboardPagesOf(*c);
                                  ViewPtr v = pages ? page(*pages) : nullptr;
                                  // Null covers three cases: no pages object, a page whose factory
                                  // is unset, and a factory that returned nothing. Each is logged
                                  // and opens no sheet.
                                  if (!v) {
                                    commonPrint().log(QStringLiteral("dashboard: that page is not available"), LogLevel::warning);
                                    return;
                                  }
                                  showExtendPage(*c, v);
                                }));
}
}  // namespace

// The factory is tested before it is called; an unset one yields null, which entryCard() handles
// on the tap. The two buttons below work the same way.
ViewPtr OverrideScriptsButton::build(tk::BuildContext& ctx) const {
  return entryCard(ctx, DashboardGlyphs::code(), dashboardL10n(ctx).overrideScript(),
                   [](const DashboardPages& p) { return p.overrideScripts ? p.overrideScripts() : nullptr; });
}
ViewPtr LandingProxyButton::build(tk::BuildContext& ctx) const {
  return entryCard(ctx, DashboardGlyphs::swapArrows(), dashboardL10n(ctx).landingProxy(),
                   [](const DashboardPages& p) { return p.chainProxy ? p.chainProxy() : nullptr; });
}
ViewPtr AddedRulesButton::build(tk::BuildContext& ctx) const {
  return entryCard(ctx, DashboardGlyphs::listLines(), dashboardL10n(ctx).addedRules(),
                   [](const DashboardPages& p) { return p.addedRules ? p.addedRules() : nullptr; });
}

}  // namespace ks::views
