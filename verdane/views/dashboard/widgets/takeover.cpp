/*
 * Draws the switch rows for system proxy, TUN and VPN and writes their changes back to the
 * settings. A layout builder first learns the width and decides whether the icon fits; the row
 * below it then watches its own setting. A tap goes through setTakeover or setVpnEnabled to the
 * setting's notifier, and the watched value brings the change back to the row, which keeps no
 * switch state of its own.
 */
#include "verdane/views/dashboard/widgets/takeover.h"

#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/glyphs.h"

#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

const TakeoverMetrics& takeoverCardMetrics() {
  static const TakeoverMetrics m{38, tk::EdgeInsets::only(10, 10, 12, 10), 20, true, 14};
  return m;
}

// The radius is the card's own, so a row that fills the whole tile has the same corners. The title
// start is the card's left padding, used once the icon is dropped. Compact tiles also lose the
// subtitle and use a 36 icon instead of 40.
TakeoverMetrics takeoverTileMetrics(DashboardDensity d) {
  const double radius = dashboardCardRadius(d);
  const double start = dashboardCardPadding(d).left;
  if (d == DashboardDensity::compact) return {36, tk::EdgeInsets::only(10, 0, 12, 0), radius, false, start};
  return {40, tk::EdgeInsets::only(12, 0, 16, 0), radius, true, start};
}

void setVpnEnabled(sc::Container& c, bool enabled) {
  // The updater takes the record by value, edits that copy and returns it, so the other fields go
  // back as they were.
  c.notifier(vpnSettingProvider)->update([enabled](VpnProps p) {
    p.enable = enabled;
    return p;
  });
}

void setTakeover(sc::Container& c, TakeoverSwitch kind, bool on) {
  // The two switches live in different records: system proxy in the network settings, TUN nested
  // in the patch config. Any kind other than systemProxy takes the TUN branch.
  if (kind == TakeoverSwitch::systemProxy) {
    c.notifier(networkSettingProvider)->update([on](NetworkProps p) {
      p.systemProxy = on;
      return p;
    });
  } else {
    c.notifier(patchClashConfigProvider)->update([on](PatchClashConfig p) {
      p.tun.enable = on;
      return p;
    });
  }
}

namespace {

QString titleOf(const AppLocalizations& l, TakeoverSwitch k) { return k == TakeoverSwitch::systemProxy ? l.systemProxy() : l.tun(); }
QString hintOf(const AppLocalizations& l, TakeoverSwitch k) {
  return k == TakeoverSwitch::systemProxy ? l.systemProxyTip() : l.tunScopeTip();
}

// One switch row bound to its setting. Whether the icon fits is decided by the parent, because
// only the parent knows the width and can give two stacked rows the same answer.
class TakeoverRow : public tk::ConsumerView {
 public:
  TakeoverRow(TakeoverSwitch kind, TakeoverMetrics metrics, bool iconFits, std::optional<tk::Color> color)
      : kind(kind), metrics(metrics), iconFits(iconFits), color(color) {}
  TakeoverSwitch kind;
  TakeoverMetrics metrics;
  bool iconFits;
  // Empty in the stacked card, transparent in a tile, where the row covers a card that is already
  // painted.
  std::optional<tk::Color> color;
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const AppLocalizations& l = dashboardL10n(ctx);
    bool value = false;
    QString onText;
    if (kind == TakeoverSwitch::systemProxy) {
      // Selecting the single field keeps changes elsewhere in the record from rebuilding the row.
      // The port is watched as well, since the subtitle shows it while the proxy is on.
      value = ref.watch(sc::select(networkSettingProvider, [](const NetworkProps& p) { return p.systemProxy; }));
      const int64_t port = ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.mixedPort; }));
      onText = l.portValue(QString::number(port));
    } else {
      value = ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.tun.enable; }));
      onText = l.enabled();
    }
    // The callbacks run after build has returned, so they hold the container and a copy of the
    // kind, not ref or this.
    sc::Container* c = &ref.container();
    const TakeoverSwitch k = kind;
    auto row = mk<DashboardSwitchRow>(kind == TakeoverSwitch::systemProxy ? DashboardGlyphs::swapArrows() : DashboardGlyphs::shieldKey(),
                                      titleOf(l, kind), value, tk::Fn<void(bool)>([c, k](bool v) { setTakeover(*c, k, v); }));
    if (metrics.subtitle) row->subtitle = value ? onText : l.disabled();
    row->hint = hintOf(l, kind);
    row->iconSize = metrics.icon;
    row->radius = metrics.radius;
    row->color = color;
    row->showIcon = iconFits;
    row->padding = metrics.padding;
    // Without the icon the title moves to its own start: in the card the left padding goes from 10
    // to 14.
    if (!iconFits) row->padding.left = metrics.titleStart;
    // A tap on the row writes the opposite of the value this build saw, while the switch itself
    // passes its new value.
    row->onTap = tk::Fn<void()>([c, k, value] { setTakeover(*c, k, !value); });
    return row;
  }
};

// Both titles are measured even for a single tile, so the two tiles agree on showing the icon when
// their widths and metrics are equal.
QStringList bothTitles(const AppLocalizations& l) { return {l.systemProxy(), l.tun()}; }

}  // namespace

ViewPtr NetworkTakeoverCard::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = dashboardL10n(ctx);
  // The builder runs at layout with its own context, so it looks the texts up again and captures
  // nothing from build.
  auto rows = mk<tk::LayoutBuilder>([](tk::BuildContext& c, const tk::BoxConstraints& bc) -> ViewPtr {
    const AppLocalizations& l = dashboardL10n(c);
    const TakeoverMetrics& m = takeoverCardMetrics();
    const QStringList titles = bothTitles(l);
    // An unbounded parent gives an infinite width; 1e6 keeps the measurement finite.
    const double width = std::isfinite(bc.maxWidth) ? bc.maxWidth : 1e6;
    const bool fits = DashboardSwitchRow::iconFits(c, m.padding, titles, m.icon, width, QSet<QString>(titles.begin(), titles.end()));
    auto col = mk<tk::Column>(tk::Views{mk<TakeoverRow>(TakeoverSwitch::systemProxy, m, fits, std::nullopt),
                                        mk<TakeoverRow>(TakeoverSwitch::tun, m, fits, std::nullopt)});
    col->spacing = 8;
    col->mainAxisSize = tk::MainAxisSize::min;
    col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return col;
  });
  auto col = mk<tk::Column>(tk::Views{mk<DashboardCardHeader>(DashboardGlyphs::swapArrows(), l.networkTakeover()),
                                      mk<tk::SizedBox>(-1, 12), rows});
  col->mainAxisSize = tk::MainAxisSize::min;
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  auto card = mk<DashboardCard>(col);
  card->semanticLabel = l.networkTakeover();
  return card;
}

ViewPtr NetworkTakeoverTile::build(tk::BuildContext& ctx) const {
  const TakeoverSwitch k = kind;
  const TakeoverMetrics m = takeoverTileMetrics(DashboardDensityScope::of(ctx));
  auto row = mk<tk::LayoutBuilder>([k, m](tk::BuildContext& c, const tk::BoxConstraints& bc) -> ViewPtr {
    const QStringList titles = bothTitles(dashboardL10n(c));
    const double width = std::isfinite(bc.maxWidth) ? bc.maxWidth : 1e6;
    const bool fits = DashboardSwitchRow::iconFits(c, m.padding, titles, m.icon, width, QSet<QString>(titles.begin(), titles.end()));
    return mk<TakeoverRow>(k, m, fits, tk::colors::transparent);
  });
  auto card = mk<DashboardCard>(row);
  // The row brings its own padding from the metrics, so the card adds none and the row reaches the
  // card's edges.
  card->padding = tk::EdgeInsets{};
  return card;
}

ViewPtr VpnTile::build(tk::BuildContext& ctx) const {
  const TakeoverMetrics m = takeoverTileMetrics(DashboardDensityScope::of(ctx));
  auto row = mk<tk::LayoutBuilder>([m](tk::BuildContext&, const tk::BoxConstraints& bc) -> ViewPtr {
    // The width is copied into the consumer, which does the watching; a toggle can then rebuild
    // the row without a new layout pass supplying the width.
    return mk<tk::Consumer>([m, width = bc.maxWidth](tk::BuildContext& c, tk::WatchRef& ref) -> ViewPtr {
      const AppLocalizations& l = dashboardL10n(c);
      const bool on = ref.watch(sc::select(vpnSettingProvider, [](const VpnProps& p) { return p.enable; }));
      sc::Container* container = &ref.container();
      const QString title = QStringLiteral("VPN");
      // This tile has no partner to agree with, so only its own title is measured.
      const bool fits = DashboardSwitchRow::iconFits(c, m.padding, {title}, m.icon, std::isfinite(width) ? width : 1e6);
      auto r = mk<DashboardSwitchRow>(DashboardGlyphs::shieldKey(), title, on,
                                      tk::Fn<void(bool)>([container](bool v) { setVpnEnabled(*container, v); }));
      if (m.subtitle) r->subtitle = on ? l.enabled() : l.disabled();
      r->iconSize = m.icon;
      r->radius = m.radius;
      r->color = tk::colors::transparent;
      r->showIcon = fits;
      r->padding = m.padding;
      if (!fits) r->padding.left = m.titleStart;
      r->onTap = tk::Fn<void()>([container, on] { setVpnEnabled(*container, !on); });
      return r;
    });
  });
  auto card = mk<DashboardCard>(row);
  card->padding = tk::EdgeInsets{};
  return card;
}

}  // namespace ks::views
