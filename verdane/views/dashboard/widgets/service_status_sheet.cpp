/*
 * Builds a page that lists the enabled service targets with their last check, a page that switches
 * and orders all targets, and the two pure functions that edit the settings behind the second. The
 * status page hands each row a copy of its probe entry, and taps go back to the status notifier as
 * refreshes. A row whose check names a node but has no IP also watches the outbound IP probe for
 * that node, and gives the watch up when the node changes or the row is disposed.
 */
#include "verdane/views/dashboard/widgets/service_status_sheet.h"
#include "verdane/features/ip_quality/ip_quality_sheet.h"

#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/reorderable_list.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/sliver_padding.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/reorder_listener.h"
#include "tessel_ui/controls/reorderable_list.h"
#include "tessel_ui/controls/switch.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/surfaces/press_region.h"
#include "tessel_ui/theme/builders.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/surfaces/proxy_decorator.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/shared/text_helpers.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/ui/nested_sheets.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/glyphs.h"
#include "verdane/views/dashboard/widgets/pages.h"
#include "verdane/views/dashboard/widgets/service_status.h"
#include "verdane/widgets/app_context.h"

#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
using tessel::AppTextStyle;
namespace Styles = tessel::AppTextStyles;

// Rebuilds the disabled list without `target`, dropping repeated ids on the way, and appends the
// id once when switching off. With [a, b, a] stored, disabling a gives [b, a] and enabling it
// gives [b]. Ids that match no known target stay in the list.
AppSettingProps withServiceEnabled(AppSettingProps p, ServiceTarget target, bool enabled) {
  const QString id = serviceTargetId(target);
  QStringList ids;
  for (const QString& d : p.disabledServices)
    if (d != id && !ids.contains(d)) ids << d;
  if (!enabled) ids << id;
  p.disabledServices = ids;
  return p;
}

// Takes the target out before inserting it, so `to` is an index into the shortened list. With [A,
// B, C, D], from 0 and to 2, the removal leaves [B, C, D] and the result is [B, C, A, D]. The
// whole order is stored, not just the moved id.
AppSettingProps withServiceMoved(AppSettingProps p, const QList<ServiceTarget>& ordered, int from, int to) {
  QList<ServiceTarget> list = ordered;
  // takeAt() needs a valid position, so an index outside the list, or any index into an empty one,
  // returns the settings unchanged.
  if (from < 0 || from >= list.size()) return p;
  const ServiceTarget moved = list.takeAt(from);
  // The clamp uses the size after the removal, so a `to` past the end appends: in a list of four,
  // 9 becomes 3.
  list.insert(std::clamp(to, 0, int(list.size())), moved);
  QStringList ids;
  for (ServiceTarget t : list) ids << serviceTargetId(t);
  p.serviceOrder = ids;
  return p;
}

namespace {

tk::TextStyle footnote(tk::BuildContext& ctx, tk::Color color, bool emphasized = false) {
  tk::TextStyle s = tessel::TextStyleExtension::toTabular(Styles::of(ctx, AppTextStyle::footnote, emphasized));
  s.color = color;
  return s;
}

ViewPtr oneLine(const QString& text, const tk::TextStyle& style) {
  auto t = mk<tk::Text>(text, style);
  t->maxLines = 1;
  t->softWrap = false;
  t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

// The subtitle of a row: flag, then the IP, a loading line or the node's name; a dash when empty.
ViewPtr outboundIpLine(tk::BuildContext& ctx, std::optional<QString> ip, std::optional<QString> region, bool loading,
                       std::optional<QString> node, const tk::TextStyle& style) {
  // A lone dash tells a listener nothing, so it is kept from screen readers.
  if (!region && !ip && !node && !loading) return tk::ExcludeSemantics(mk<tk::Text>(QStringLiteral("—"), style));
  tk::Views items;
  if (region && !region->isEmpty()) {
    tk::TextStyle flag = style;
    flag.families = QStringList{QStringLiteral("Twemoji")};
    items.push_back(mk<tk::Text>(countryFlagEmoji(*region), flag));
  }
  // An IP wins over the loading line, and that over the node's name. The two texts are flexible so
  // that they give way in a narrow row; the skeleton has a set width.
  if (ip) items.push_back(tk::Flexible(mk<features::IpQualityText>(*ip, style)));
  else if (loading) items.push_back(mk<SkeletonText>(88, style));
  else if (node) items.push_back(tk::Flexible(oneLine(*node, style)));
  auto row = mk<tk::Row>(items);
  row->spacing = 4;
  row->mainAxisSize = tk::MainAxisSize::min;
  if (!ip) return row;
  auto tip = mk<tessel::Tooltip>(dashboardL10n(ctx).outboundIp(), row);
  const QString address = *ip;
  auto press = mk<tessel::PressRegion>(tip);
  press->shape = std::make_shared<tk::RoundedRectangleBorder>(tk::BorderSide::none(), tk::BorderRadius::circular(4));
  tk::BuildContext* pc = &ctx;
  press->onTap = tk::Fn<void()>([pc, address] { features::showIpQualitySheet(*pc, address); });
  return press;
}

// One row of the sheet; follows the outbound IP of its check's node while the check has no IP.
class ServiceRow : public tk::StatefulView {
 public:
  ServiceRow(ServiceTarget target, ProbeEntry<ServiceCheck, RouteStamp> entry, tk::Fn<void()> onTap)
      : target(target), entry(std::move(entry)), onTap(std::move(onTap)) {}
  ServiceTarget target;
  ProbeEntry<ServiceCheck, RouteStamp> entry;
  tk::Fn<void()> onTap;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Holds at most one watch on the outbound IP probe, under the name in node_. The body sits in a
// Consumer so that content() can watch providers, and content() moves the probe watch through
// showNode() as results arrive.
class ServiceRowState : public tk::State<ServiceRow> {
 public:
  void didChangeDependencies() override {
    // This can run again when a dependency changes; keeping the first probe found means that watch
    // and unwatch go to the same object.
    if (container_) return;
    container_ = tk::ProviderScope::containerOf(context());
    if (container_) ips_ = container_->notifier(outboundIpProbeProvider);
  }
  // Passing no name releases the last watch, which would otherwise outlive the row.
  void dispose() override { showNode(std::nullopt); }

  ViewPtr build(tk::BuildContext&) override {
    return mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr { return content(ctx, ref); });
  }

 private:
  ViewPtr content(tk::BuildContext& ctx, tk::WatchRef& ref) {
    const auto& v = view();
    const AppLocalizations& l = dashboardL10n(ctx);
    const auto& scheme = schemeOf(ctx);
    const std::optional<ServiceCheck>& result = v.entry.value;
    const bool probing = v.entry.phase == ProbePhase::probing;
    const std::optional<QString> ip = result ? result->ip : std::nullopt;
    const std::optional<QString> node =
        result && !result->node().isEmpty() ? std::optional<QString>(result->node()) : std::nullopt;
    // Runs on every build, which is cheap because showNode() returns at once for an unchanged
    // name. Once the check has an IP of its own, the watch is dropped.
    showNode(!ip ? node : std::nullopt);
    ProbeEntry<IpInfo, RouteStamp> nodeEntry;
    if (!ip && node) {
      const QString key = *node;
      // Selecting one entry keeps results for other nodes from rebuilding this row.
      nodeEntry = ref.watch(sc::select(outboundIpProbeProvider, [key](const auto& st) { return st.entryOf(key); }));
    }
    const ServiceView sv{v.target, v.entry.phase, result};
    const tk::TextStyle sub = footnote(ctx, scheme.onSurfaceVariant);

    auto badge = mk<ServiceBadge>(v.target, 40, 14);
    badge->dot = probing ? std::optional<tk::Color>(scheme.onSurfaceVariant) : serviceDotOf(scheme, sv);
    ViewPtr subtitle;
    if (probing) {
      subtitle = mk<tk::Align>(tk::Alignment::centerLeft(), mk<SkeletonText>(96, sub));
    } else {
      // A check with its own IP is shown with its own region. Otherwise the node's lookup supplies
      // the IP, and its country code too unless that is empty: with JP from the lookup and US from
      // the check the flag is JP, with an empty code it is US.
      std::optional<QString> shownIp = ip;
      std::optional<QString> region;
      if (ip) {
        region = result->region;
      } else {
        if (nodeEntry.value) shownIp = nodeEntry.value->ip;
        if (nodeEntry.value && !nodeEntry.value->countryCode.isEmpty()) region = nodeEntry.value->countryCode;
        else if (result) region = result->region;
      }
      // A lookup without a value counts as loading until it fails; outboundIpLine() then falls
      // back to the node's name.
      const bool loading = !ip && node && nodeEntry.phase != ProbePhase::failed && !nodeEntry.value;
      subtitle = outboundIpLine(ctx, shownIp, region, loading, node, sub);
    }
    const ServiceStatusLook look = serviceStatusOf(l, scheme, sv);
    ViewPtr status;
    const tk::TextStyle statusStyle = footnote(ctx, look.color, true);
    if (probing) {
      status = mk<SkeletonText>(44, statusStyle);
    } else {
      auto t = mk<tk::Text>(look.text, statusStyle);
      t->maxLines = 2;
      t->textAlign = tk::TextAlign::end;
      t->overflow = tk::TextOverflow::ellipsis;
      status = mk<tessel::TooltipText>(t);
    }
    auto item = mk<tessel::DecorationListItem>(oneLine(serviceTargetLabel(v.target), Styles::of(ctx, AppTextStyle::body)));
    item->leading = badge;
    item->subtitle = subtitle;
    item->trailing = mk<tk::LayoutBuilder>([status](tk::BuildContext&, const tk::BoxConstraints& bc) -> ViewPtr {
      // The status gets at most half the width on offer, 150 of 300, so a long text wraps rather
      // than squeezing the title. An unbounded width has no half, hence the fixed 160.
      const double half = std::isfinite(bc.maxWidth) ? bc.maxWidth / 2 : 160;
      return mk<tk::ConstrainedBox>(tk::BoxConstraints(0, half, 0, tk::kInfinity), status);
    });
    item->minHeight = 64;
    item->gap = 12;
    item->padding = tk::EdgeInsets::only(12, 0, tessel::listInsetsOf(ctx).item, 0);
    // Without a callback while probing, a tap can't ask for a second check; the semantics drop the
    // button role to match.
    if (!probing) item->onTap = v.onTap;
    tk::SemanticsConfiguration sc;
    sc.label = serviceTargetLabel(v.target);
    sc.value = look.text;
    sc.isLiveRegion = true;
    sc.isButton = !probing;
    return mk<tk::Semantics>(sc, item);
  }

  // Moves the row's watch of the outbound IP to `name`: the new watch before the old release.
  void showNode(std::optional<QString> name) {
    // The early return keeps the calls paired: a name is watched once when it arrives and released
    // once when it leaves. Going from A to B calls watch(B), then unwatch(A); going from A to none
    // calls only unwatch(A).
    if (name == node_) return;
    const std::optional<QString> old = node_;
    node_ = name;
    if (!ips_) return;
    if (name) ips_->watch(*name);
    if (old) ips_->unwatch(*old);
  }

  sc::Container* container_ = nullptr;
  std::shared_ptr<OutboundIpProbe> ips_;
  std::optional<QString> node_;
};

std::unique_ptr<tk::StateBase> ServiceRow::createState() const { return std::make_unique<ServiceRowState>(); }

// The rows as the kit's sliver list between the content top padding and the bottom inset.
ViewPtr listBody(tk::BuildContext& ctx, int count, tessel::ItemBuilder row) {
  const tessel::ListInsets insets = tessel::listInsetsOf(ctx);
  tessel::TesselListConfig config;
  config.itemCount = count;
  config.itemBuilder = std::move(row);
  // Equal to the minimum height of a row, so the estimate holds for rows that don't grow.
  config.estimatedExtent = 64;
  auto view = mk<tk::CustomScrollView>(tk::Views{
      mk<tk::SliverToBoxAdapter>(mk<tk::SizedBox>(-1, tessel::BuildContextExtension::contentTopPadding(ctx))),
      mk<tk::SliverPadding>(tk::EdgeInsets::symmetric(insets.page, 0), mk<tessel::SliverTesselList>(config)),
      mk<tk::SliverToBoxAdapter>(mk<tk::SizedBox>(-1, tessel::BuildContextExtension::bottomInset(ctx) + 16))});
  view->physics = tk::alwaysScrollablePhysics();
  view->shrinkWrap = true;
  return view;
}

}  // namespace

ViewPtr ServiceStatusSheet::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = dashboardL10n(ctx);
  const QList<ServiceTarget> enabled = ref.watch(enabledServiceTargetsProvider);
  const auto state = ref.watch(serviceStatusProvider);
  std::shared_ptr<ServiceStatus> services = ref.container().notifier(serviceStatusProvider);
  bool checking = false;
  for (ServiceTarget t : enabled) checking = checking || state.isLoading(t);

  const int count = int(enabled.size());
  // Captures by value because the list may ask for rows after build() has returned. The rows draw
  // from this snapshot until the next build.
  auto rowAt = [enabled, state, services, count](tk::BuildContext&, int i) -> ViewPtr {
    const ServiceTarget t = enabled[i];
    auto row = mk<ServiceRow>(t, state.entryOf(t), tk::Fn<void()>([services, t] { services->refresh({t}); }));
    // The key names the target, not the position, so that after a reorder a row's state, with its
    // probe watch, isn't reused for another target.
    row->key = tk::valueKey(int(t));
    return mk<tessel::ItemPositionProvider>(tessel::itemPositionOf(i, count), row);
  };
  auto scaffold = mk<ui::Scaffold>(listBody(ctx, count, rowAt));
  scaffold->title = l.serviceStatus();
  tessel::IconButtonData all;
  all.glyph = DashboardGlyphs::bolt();
  all.tooltip = l.serviceCheckAll();
  all.isLoading = checking;
  all.onPressed = tk::Fn<void()>([services, enabled] { services->refresh(enabled); });
  tessel::IconButtonData manage;
  manage.glyph = DashboardGlyphs::sliders();
  manage.tooltip = l.serviceManage();
  tk::BuildContext* pc = &ctx;
  manage.onPressed = tk::Fn<void()>([pc] { ui::pushNestedPage(*pc, mk<ServiceManageView>()); });
  scaffold->actions = {all, manage};
  return scaffold;
}

ViewPtr ServiceManageView::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = dashboardL10n(ctx);
  const auto& scheme = schemeOf(ctx);
  const QList<ServiceTarget> all = ref.watch(serviceTargetsProvider);
  const QList<ServiceTarget> enabled = ref.watch(enabledServiceTargetsProvider);
  const int shownCount = ref.watch(shownServiceCountProvider);
  // The mark goes by position among the enabled targets: with a count of 4 and six enabled, the
  // first four are marked, and a disabled target is never marked.
  const QList<ServiceTarget> shown = enabled.mid(0, shownCount);
  sc::Container* c = &ref.container();
  const tessel::ListInsets insets = tessel::listInsetsOf(ctx);

  // Capturing a reference with [=] copies the object it refers to, so the texts go in through a
  // pointer.
  const AppLocalizations* lp = &l;
  auto itemOf = [=](tk::BuildContext& ictx, int i) -> ViewPtr {
    const AppLocalizations& l = *lp;
    const ServiceTarget t = all[i];
    const bool on = enabled.contains(t);
    // The only enabled target gets no toggle, which leaves both its switch and its row tap without
    // a callback, so this page can't switch off the last one.
    const bool last = on && enabled.size() == 1;
    tk::Fn<void(bool)> toggle;
    if (!last) toggle = tk::Fn<void(bool)>([c, t](bool v) {
      // The edit applies to the settings handed in at the time of the tap, not to a copy from this
      // build, so other changes made since are kept.
      c->notifier(appSettingProvider)->update([&](AppSettingProps p) { return withServiceEnabled(std::move(p), t, v); });
    });
    auto badge = mk<ServiceBadge>(t, 40, 14);
    badge->fullStrength = on;
    tk::TextStyle title = Styles::of(ictx, AppTextStyle::body);
    if (!on) title.color = scheme.onSurfaceVariant;
    auto item = mk<tessel::DecorationListItem>(oneLine(serviceTargetLabel(t), title));
    item->leading = badge;
    if (shown.contains(t)) {
      // Wraps in the narrow side sheet rather than losing its end.
      auto mark = mk<tk::Text>(l.serviceShownOnDashboard(), footnote(ictx, scheme.onSurfaceVariant));
      mark->maxLines = 2;
      mark->overflow = tk::TextOverflow::ellipsis;
      item->subtitle = mark;
    }
    auto sw = mk<tessel::Switch>(on);
    sw->onChanged = toggle;
    sw->semanticLabel = serviceTargetLabel(t);
    item->trailing = sw;
    item->minHeight = 64;
    item->gap = 12;
    // The end padding is 4 less than the inset but not negative: 16 gives 12, 2 gives 0.
    item->padding = tk::EdgeInsets::only(12, 0, std::max(0.0, insets.item - 4), 0);
    if (toggle) item->onTap = tk::Fn<void()>([toggle, on] { toggle(!on); });
    ViewPtr row = mk<tessel::ItemPositionProvider>(tessel::itemPositionOf(i, int(all.size())),
                                                   mk<tk::Padding>(tk::EdgeInsets::symmetric(insets.page, 0), item));
    auto drag = mk<tessel::ReorderDragStartListener>(i, row);
    // The index changes with a move while the target doesn't, so the target identifies the row to
    // the reorderable list.
    drag->key = tk::valueKey(int(t));
    return drag;
  };
  // The indices refer to `all`, disabled targets included, so that same list is passed on as the
  // order. Passing the enabled ones alone would move the wrong target.
  auto list = mk<tessel::TesselReorderableListView>(int(all.size()), itemOf, [c, all](int from, int to) {
    c->notifier(appSettingProvider)->update([&](AppSettingProps p) { return withServiceMoved(std::move(p), all, from, to); });
  });
  list->estimatedExtent = 64;
  list->proxyDecorator = [](ViewPtr row, int, const tk::Animation& lift) {
    return tessel::commonProxyDecorator(std::move(row), const_cast<tk::Animation*>(&lift));
  };
  // Vertical padding only, as each row adds its own page inset inside the drag listener.
  list->padding = tk::EdgeInsets::only(0, tessel::BuildContextExtension::contentTopPadding(ctx), 0,
                                       tessel::BuildContextExtension::bottomInset(ctx) + 16);
  auto scaffold = mk<ui::Scaffold>(list);
  scaffold->title = l.serviceManage();
  return scaffold;
}

}  // namespace ks::views
