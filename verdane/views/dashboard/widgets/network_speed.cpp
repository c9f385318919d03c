/*
 * Builds two dashboard cards from live provider values: a VPN switch card and a speed card with
 * one tile per traffic direction. Both cards wrap their content in a Consumer, so a change in a
 * watched provider rebuilds the content. The speed card watches the samples and the totals, picks
 * out the newest sample and hands plain values to its tiles. A tile watches no provider itself: it
 * draws what its constructor received. Every figure taken from a traffic record goes through
 * trafficAmount, so a tile's number and its chart read the records in the same way.
 */
#include "verdane/views/dashboard/widgets/network_speed.h"

#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/painting/text_span.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/line_chart.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/shapes/shapes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/colors/record_colors.h"
#include "verdane/models/app/enum_ext.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/glyphs.h"
#include "verdane/views/dashboard/widgets/speed_pill.h"
#include "verdane/views/dashboard/widgets/takeover.h"

#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
using namespace tessel;

// The fields hold JSON, so an integer and a fraction both come back as double, while null, a
// string or another kind counts as 0 and the sum or chart point stays usable.
double trafficAmount(const Traffic& t, TrafficDirection d) {
  const Json& j = d == TrafficDirection::upload ? t.up : t.down;
  return j.is_number() ? j.get<double>() : 0.0;
}

// The switch and a tap on the card both end in setVpnEnabled. The switch passes the value it is
// given, the tap passes the opposite of the state seen in this build, which is up to date because
// a change of enable rebuilds the card.
ViewPtr VpnCard::build(tk::BuildContext&) const {
  return mk<tk::Consumer>([](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
    // Selecting enable alone keeps changes to the other VPN settings from rebuilding the card.
    const bool on = ref.watch(sc::select(vpnSettingProvider, [](const VpnProps& p) { return p.enable; }));
    const AppLocalizations& l = dashboardL10n(ctx);
    const auto& s = *Theme::of(ctx)->colorScheme();
    // The callbacks run after this build has returned, so they hold the container and not the ref,
    // which is a parameter of the build.
    sc::Container* c = &ref.container();
    auto glyph = mk<GlyphIcon>(DashboardGlyphs::shieldKey());
    glyph->size = 22;
    glyph->color = on ? s.onPrimary : s.onSurfaceVariant;
    auto badge = mk<ShapeBadge>(on ? MaterialShapes::cookie6Sided() : MaterialShapes::circle(),
                                on ? s.primary : DashboardColors::of(ctx).block, 48);
    badge->child = glyph;
    auto title = mk<tk::Text>(QStringLiteral("VPN"), AppTextStyles::of(ctx, AppTextStyle::callout, true));
    tk::TextStyle st = AppTextStyles::of(ctx, AppTextStyle::footnote);
    st.color = s.onSurfaceVariant;
    auto state = mk<tk::Text>(on ? l.enabled() : l.disabled(), st);
    state->maxLines = 1;
    state->overflow = tk::TextOverflow::ellipsis;
    auto col = mk<tk::Column>(tk::Views{title, state});
    col->crossAxisAlignment = tk::CrossAxisAlignment::start;
    col->mainAxisSize = tk::MainAxisSize::min;
    auto row = mk<tk::Row>(tk::Views{badge, tk::Expanded(col),
                                     mk<DashboardSwitch>(on, tk::Fn<void(bool)>([c](bool v) { setVpnEnabled(*c, v); }),
                                                         QStringLiteral("VPN"))});
    row->spacing = 14;
    auto card = mk<DashboardCard>(row);
    tk::EdgeInsets pad = dashboardCardPadding(DashboardDensityScope::of(ctx));
    // The sides follow the dashboard's density; top and bottom are set to 16 whatever the density.
    pad.top = pad.bottom = 16;
    card->padding = pad;
    card->semanticLabel = QStringLiteral("VPN");
    card->onTap = tk::Fn<void()>([c, on] { setVpnEnabled(*c, !on); });
    return card;
  });
}

// Lays the texts over the chart inside one rounded shape. The texts give the stack its height, and
// the chart is positioned against that size, so it has no say in how tall the tile is.
ViewPtr SpeedTile::build(tk::BuildContext& ctx) const {
  const auto& s = *Theme::of(ctx)->colorScheme();
  const DashboardColors colors = DashboardColors::of(ctx);
  const AppLocalizations& l = dashboardL10n(ctx);
  const bool up = direction == TrafficDirection::upload;
  const Color glyphColor = TrafficDirectionColors::glyphColorOf(direction, s);
  const Color chartColor = TrafficDirectionColors::colorOf(direction, s, colors.card);
  const TrafficShow speedShow = trafficShowOf(speed);
  // The chart's top edge moves down as the density scale enlarges the texts: scale 1 gives 18 + 18
  // = 36, scale 1.5 gives 27 + 18 = 45.
  const double chartTop = 18 * DashboardDensityScope::scaleOf(ctx) + 18;

  auto arrow = mk<GlyphIcon>(up ? DashboardGlyphs::arrowUp() : DashboardGlyphs::arrowDown());
  arrow->size = 16;
  arrow->color = glyphColor;
  tk::TextStyle ls = AppTextStyles::of(ctx, AppTextStyle::footnote, true);
  ls.color = s.onSurfaceVariant;
  auto label = mk<tk::Text>(trafficDirectionLabel(l, direction), ls);
  label->maxLines = 1;
  label->overflow = tk::TextOverflow::ellipsis;
  auto head = mk<tk::Row>(tk::Views{arrow, tk::Flexible(label)});
  head->spacing = 4;
  // Number and unit are separate spans so each has its own style while they share one line: value
  // 1.2 with unit MB reads "1.2 MB/s".
  tk::TextSpan figure;
  figure.children.push_back(tk::TextSpan(speedShow.value, DashboardText::figure(ctx, AppTextStyles::of(ctx, AppTextStyle::title1))));
  figure.children.push_back(tk::TextSpan(QStringLiteral(" ") + speedShow.unit + QStringLiteral("/s"),
                                                DashboardText::unit(ctx, AppTextStyles::of(ctx, AppTextStyle::footnote))));
  auto fig = tk::Text::rich(figure);
  fig->maxLines = 1;
  // A figure too wide for the tile is cut at the edge; wrapping would add a line and make this
  // tile taller than its neighbour.
  fig->softWrap = false;
  fig->overflow = tk::TextOverflow::clip;
  auto totalText = mk<tk::Text>(l.trafficTotal(dashboardTraffic(qint64(total))), DashboardText::label(ctx));
  totalText->maxLines = 1;
  totalText->overflow = tk::TextOverflow::ellipsis;
  auto col = mk<tk::Column>(tk::Views{head, mk<tk::SizedBox>(-1, 4), fig, totalText});
  col->crossAxisAlignment = tk::CrossAxisAlignment::start;
  col->mainAxisSize = tk::MainAxisSize::min;

  // One point per sample, in list order. A sample without a number still adds a 0, so the points
  // stay in step with the samples.
  std::vector<double> values;
  for (const Traffic& t : samples.list()) values.push_back(trafficAmount(t, direction));
  auto chart = mk<tk::RepaintBoundary>(mk<LineChart>(values, int(samples.counter()), int(samples.limit()), 8192, chartColor));
  tk::PositionedArgs at;
  // The chart reaches 2 pixels past the left, right and bottom edges, so its outermost strip falls
  // outside the tile's outline and is cut off there.
  at.left = -2;
  at.right = -2;
  at.bottom = -2;
  at.top = chartTop;
  // Later children paint on top, so the chart must come first or it would cover the texts.
  auto stack = mk<tk::Stack>(tk::Views{tk::Positioned(at, chart), mk<tk::Padding>(tk::EdgeInsets::only(16, 14, 16, 12), col)});
  // The stack leaves the overhang alone because the path clip around it does the cutting, along
  // the rounded corners.
  stack->clip = tk::Clip::none;
  tk::ShapeDecoration deco;
  deco.color = colors.block;
  deco.shape = AppShape::all(22);
  auto clipped = mk<tk::ClipView>(tk::ClipShape::path, stack);
  // The clip uses the same radius of 22 as the decoration; change both together, or the chart will
  // show past the corners or stop short of them.
  clipped->clipper = [](tk::Size sz) { return AppShape::all(22)->outerPath(tk::Rect::fromLTWH(0, 0, sz.width, sz.height)); };
  auto tile = mk<tk::ShapeDecoratedBox>(deco, clipped);
  return mk<tk::LayoutBuilder>([tile](tk::BuildContext&, const tk::BoxConstraints& bc) -> ViewPtr {
    // The width sets a least height, not a fixed one, so larger texts can still grow the tile: 145
    // wide gives at least 145 / 1.45 = 100. With an unbounded width the quotient would be
    // infinite, which no layout can meet, so the minimum drops to 0.
    const double minH = std::isfinite(bc.maxWidth) ? bc.maxWidth / 1.45 : 0;
    return mk<tk::ConstrainedBox>(tk::BoxConstraints(0, tk::kInfinity, minH, tk::kInfinity), tile);
  });
}

ViewPtr NetworkSpeedCard::build(tk::BuildContext&) const {
  return mk<tk::Consumer>([](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
    const FixedList<Traffic> samples = ref.watch(trafficsProvider);
    const Traffic total = ref.watch(totalTrafficProvider);
    // The last sample counts as the current speed. The empty check has to come first, since size()
    // - 1 is no valid index in an empty list.
    const Traffic newest = samples.isEmpty() ? Traffic{} : samples[samples.size() - 1];
    const AppLocalizations& l = dashboardL10n(ctx);
    // Both tiles receive the full sample list and pick their own direction from it. Expanded
    // splits the width evenly after the gap: 300 leaves (300 - 10) / 2 = 145 for each.
    auto tiles = mk<tk::Row>(tk::Views{
        tk::Expanded(mk<SpeedTile>(TrafficDirection::upload, trafficAmount(newest, TrafficDirection::upload),
                                   trafficAmount(total, TrafficDirection::upload), samples)),
        tk::Expanded(mk<SpeedTile>(TrafficDirection::download, trafficAmount(newest, TrafficDirection::download),
                                   trafficAmount(total, TrafficDirection::download), samples))});
    tiles->spacing = 10;
    tiles->crossAxisAlignment = tk::CrossAxisAlignment::start;
    auto col = mk<tk::Column>(tk::Views{mk<DashboardCardHeader>(DashboardGlyphs::speedometer(), l.networkSpeed()),
                                        mk<tk::SizedBox>(-1, 12), tiles});
    // Stretching gives the row of tiles the card's full width to divide.
    col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    col->mainAxisSize = tk::MainAxisSize::min;
    auto card = mk<DashboardCard>(col);
    card->semanticLabel = l.networkSpeed();
    return card;
  });
}

}  // namespace ks::views
