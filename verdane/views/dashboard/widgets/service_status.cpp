/*
 * Shows the first enabled services as a grid of badges with their status and keeps probes watched
 * for just those. The free functions turn a target's probe entry into text, colours, a summary and
 * row sizes without touching any widget. The card's state watches the enabled targets and the
 * probe state, builds the header and cells from them, and after the frame moves its watches to the
 * targets now shown. Watches taken this way are given back on dispose, so the set of watched
 * targets has to match the calls made to the service.
 */
#include "verdane/views/dashboard/widgets/service_status.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/overflow_box.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/svg_picture.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/transform.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/glyphs.h"
#include "verdane/views/dashboard/widgets/pages.h"
#include "verdane/views/dashboard/widgets/service_icons.h"
#include "verdane/views/dashboard/widgets/service_status_sheet.h"
#include "verdane/ui/nested_sheets.h"
#include "verdane/widgets/app_context.h"

#include <set>
#include <algorithm>
#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
using tessel::AppTextStyle;
namespace Styles = tessel::AppTextStyles;
namespace Scheme = tessel::ColorSchemeExtension;

ServiceView ServiceView::of(ServiceTarget target, const RoutedProbeState<ServiceTarget, ServiceCheck>& state) {
  const auto entry = state.entryOf(target);
  return {target, entry.phase, entry.value};
}

// The switch has no default, so a compiler can point out a status added without a label; the last
// return covers a value outside the enum.
QString serviceStatusLabel(const AppLocalizations& l, ServiceProbeStatus s) {
  using S = ServiceProbeStatus;
  switch (s) {
    case S::available: return l.serviceAvailable();
    case S::unavailable: return l.serviceUnavailable();
    case S::restricted: return l.serviceRestricted();
    case S::disallowedIsp: return l.serviceDisallowedIsp();
    case S::blocked: return l.serviceBlocked();
    case S::unsupportedRegion: return l.serviceUnsupportedRegion();
    case S::originalsOnly: return l.serviceOriginalsOnly();
    case S::comingSoon: return l.serviceComingSoon();
    case S::timeout: return l.timeout();
    case S::failed: return l.serviceFailed();
  }
  return l.serviceFailed();
}

// Every status not named here, such as blocked or comingSoon, falls to the warning colour, and so
// does a newly added one.
tk::Color serviceStatusColor(const tessel::ColorScheme& scheme, ServiceProbeStatus s) {
  using S = ServiceProbeStatus;
  switch (s) {
    case S::available: return Scheme::success(scheme);
    case S::unavailable:
    case S::timeout:
    case S::failed: return scheme.error;
    default: return Scheme::warning(scheme);
  }
}

// A result outranks the phase, so a target being probed again keeps showing its last answer rather
// than the loading text. An available target with a delay of 120 reads "120 ms"; without a delay
// it reads as available. Both stay muted, as the success colour is left to the badge dot.
ServiceStatusLook serviceStatusOf(const AppLocalizations& l, const tessel::ColorScheme& scheme, const ServiceView& v) {
  const tk::Color muted = scheme.onSurfaceVariant;
  if (v.result) {
    if (v.result->status == ServiceProbeStatus::available) {
      if (v.result->delay) return {QString::number(*v.result->delay) + QStringLiteral(" ms"), muted};
      return {l.serviceAvailable(), muted};
    }
    return {serviceStatusLabel(l, v.result->status), serviceStatusColor(scheme, v.result->status)};
  }
  switch (v.phase) {
    case ProbePhase::probing: return {l.loading(), muted};
    case ProbePhase::failed: return {serviceStatusLabel(l, ServiceProbeStatus::failed), scheme.error};
    default: return {l.servicePending(), muted};
  }
}

// No dot means nothing is known yet: a pending target or a first probe still running. A failed
// probe without a result gets the same colour as a failed result.
std::optional<tk::Color> serviceDotOf(const tessel::ColorScheme& scheme, const ServiceView& v) {
  if (v.result) return serviceStatusColor(scheme, v.result->status);
  if (v.phase == ProbePhase::failed) return scheme.error;
  return std::nullopt;
}

// One abnormal target is reported at once, but "all available" waits for every result. Available,
// blocked and pending give a count of 1; available, available and pending give nothing yet. An
// empty list gives nothing as well.
std::optional<ServiceSummary> serviceSummaryOf(const std::vector<ServiceView>& views) {
  int abnormal = 0;
  bool allResults = !views.empty();
  for (const ServiceView& v : views) {
    // A target with a result is judged by that result alone; the failed phase counts only when
    // there is none.
    if (v.result ? v.result->status != ServiceProbeStatus::available : v.phase == ProbePhase::failed) ++abnormal;
    if (!v.result) allResults = false;
  }
  if (abnormal > 0 || allResults) return ServiceSummary{abnormal};
  return std::nullopt;
}

// One row on mobile and two elsewhere: two columns show 2 targets on mobile and 4 on the other
// densities.
int serviceShownCount(int columns, bool mobile) { return columns * (mobile ? 1 : 2); }

// Splits the views into rows of at most `columns`: 3 views in 2 columns give rows of 2 and 1. Off
// mobile, views that fit one row become a single tall row instead. `columns` must be positive, as
// the loop below steps by it; the card clamps it to 1 or 2.
ServiceGridRows serviceGridRowsOf(int views, int columns, bool mobile) {
  ServiceGridRows out;
  if (views <= 0) return out;
  if (!mobile && views <= columns) {
    out.tall = true;
    out.rowSizes = {views};
    return out;
  }
  for (int i = 0; i < views; i += columns) out.rowSizes.push_back(std::min(columns, views - i));
  return out;
}

// The floors keep the dot visible on small badges: they hold below a side of 40 for the first
// value and 32 for the second. A side of 32 gives 4 and 2, a side of 80 gives 8 and 5.
ServiceBadgeGeometry ServiceBadgeGeometry::of(double side) { return {std::max(side / 10, 4.0), std::max(side / 16, 2.0)}; }

namespace {

// Paints the badge plate and, when there is a dot, the dot in its lower right corner.
class BadgePainter final : public tk::CustomPainter {
 public:
  BadgePainter(tk::Color fill, double radius, std::optional<tk::Color> dot) : fill(fill), radius(radius), dot(dot) {}
  void paint(tk::Canvas& c, tk::Size size) override {
    const double a = std::min(size.width, size.height);
    QPainterPath body = tk::superellipsePath(tk::RSuperellipse::fromRectRadius(tk::Rect::fromLTWH(0, 0, a, a), radius));
    if (!dot) {
      c.drawPath(body, tk::Paint::fill(fill));
      return;
    }
    const ServiceBadgeGeometry g = ServiceBadgeGeometry::of(a);
    // The centre lies one radius in from the right and bottom edges, so the dot touches both
    // without leaving the badge. For a side of 32 it is at (28, 28).
    const QPointF centre(a - g.dotRadius, a - g.dotRadius);
    QPainterPath hole;
    hole.addEllipse(centre, g.dotRadius + g.gap, g.dotRadius + g.gap);
    // The ring around the dot is cut out of the plate rather than painted, so whatever lies behind
    // shows through and the painter needs no background colour.
    c.drawPath(body.subtracted(hole), tk::Paint::fill(fill));
    QPainterPath d;
    d.addEllipse(centre, g.dotRadius, g.dotRadius);
    c.drawPath(d, tk::Paint::fill(*dot));
  }
  // Every field that affects the drawing has to be compared here, or a change to it can leave the
  // old picture on screen.
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const BadgePainter*>(&old);
    return !o || !(o->fill == fill) || o->radius != radius || o->dot != dot;
  }
  tk::Color fill;
  double radius;
  std::optional<tk::Color> dot;
};

}  // namespace

ViewPtr ServiceBadge::build(tk::BuildContext& ctx) const {
  const auto& scheme = schemeOf(ctx);
  const tk::Color f = fill.value_or(tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(ctx), scheme));
  tk::Color ink = iconColor.value_or(scheme.onSurfaceVariant);
  // Dimming applies only to the default ink: a colour given by the caller is used as it is,
  // whatever fullStrength says.
  if (!fullStrength && !iconColor) ink = tessel::ColorExtension::opacity38(ink);
  auto paint = mk<tk::CustomPaint>(std::make_shared<BadgePainter>(f, radius, dot), nullptr, tk::Size{side, side});
  tk::Views layers{paint};
  // Without a picture the badge still shows its plate and dot at the same size, so the layout
  // around it does not shift.
  if (auto doc = serviceIconOf(target)) {
    auto picture = mk<tk::SvgPicture>(doc);
    picture->width = side * 0.56;
    picture->height = side * 0.56;
    picture->currentColor = ink;
    layers.push_back(mk<tk::Center>(picture));
  }
  auto stack = mk<tk::Stack>(layers);
  return mk<tk::SizedBox>(side, side, stack);
}

void showServiceStatusSheet(tk::BuildContext& ctx) {
  ui::showNestedSheet(ctx, [](tk::BuildContext&) -> ViewPtr { return mk<ServiceStatusSheet>(); });
}

namespace {

// One cell of the grid: badge and status text in a block, read out as name and status.
class ServiceCell : public tk::StatelessView {
 public:
  ServiceCell(ServiceView view, double extent, bool tall) : view(std::move(view)), extent(extent), tall(tall) {}
  ServiceView view;
  double extent;
  bool tall;
  ViewPtr build(tk::BuildContext& ctx) const override {
    const AppLocalizations& l = dashboardL10n(ctx);
    const auto& scheme = schemeOf(ctx);
    const ServiceStatusLook look = serviceStatusOf(l, scheme, view);
    tk::TextStyle style = tessel::TextStyleExtension::toTabular(Styles::of(ctx, AppTextStyle::caption1, true));
    style.color = look.color;
    ViewPtr status;
    // The placeholder stands only for a first probe. A probe that runs over an earlier result
    // keeps that result's text visible, and the tooltip and the semantics use the loading text
    // meanwhile.
    if (view.phase == ProbePhase::probing && !view.result) {
      status = mk<SkeletonText>(44, style);
    } else {
      auto t = mk<tk::Text>(look.text, style);
      t->maxLines = 2;
      t->overflow = tk::TextOverflow::ellipsis;
      status = t;
    }
    // The name and status are set once on the Semantics node below, so the visible text is hidden
    // from screen readers, as is the tooltip, to avoid reading them twice.
    status = tk::ExcludeSemantics(status);
    // The 14 is the block's padding of 7 above and 7 below: an extent of 46 leaves a badge of 32
    // that exactly fills the inner height.
    auto badge = mk<ServiceBadge>(view.target, extent - 14, 9);
    badge->dot = serviceDotOf(scheme, view);
    badge->fill = DashboardColors::of(ctx).card;
    ViewPtr content;
    auto block = [&](ViewPtr child, tk::EdgeInsets padding) {
      auto b = mk<DashboardBlock>(std::move(child));
      b->radius = 16;
      b->padding = padding;
      return b;
    };
    // A tall cell puts the badge at the top and the status at the bottom, with the spacer taking
    // the height between them; this relies on the row giving the cell a fixed height.
    if (tall) {
      auto col = mk<tk::Column>(tk::Views{badge, tk::Spacer(),
                                          mk<tk::Padding>(tk::EdgeInsets::only(5, 0, 5, 3), status)});
      col->crossAxisAlignment = tk::CrossAxisAlignment::start;
      content = block(col, tk::EdgeInsets::all(7));
    } else {
      // Two caption lines are a little taller than the block's inner height: they run into its
      // padding rather than being clipped.
      auto lines = mk<tk::OverflowBox>(status);
      lines->minHeight = 0;
      lines->maxHeight = tk::kInfinity;
      auto row = mk<tk::Row>(tk::Views{badge, tk::Expanded(lines)});
      row->spacing = 8;
      content = mk<tk::SizedBox>(-1, extent, block(row, tk::EdgeInsets::only(7, 7, 12, 7)));
    }
    const QString name = serviceTargetLabel(view.target);
    auto tip = mk<tessel::Tooltip>(name + QStringLiteral("\n") + look.text, content);
    tip->excludeFromSemantics = true;
    tk::SemanticsConfiguration sc;
    sc.label = name;
    sc.value = look.text;
    // A live region lets assistive tools announce a status that changes while the card is on
    // screen.
    sc.isLiveRegion = true;
    sc.isSemanticBoundary = true;
    return mk<tk::Semantics>(sc, tip);
  }
};

class CheckAllButton : public tk::StatelessView {
 public:
  CheckAllButton(bool checking, tk::Fn<void()> onTap) : checking(checking), onTap(std::move(onTap)) {}
  bool checking;
  tk::Fn<void()> onTap;
  ViewPtr build(tk::BuildContext& ctx) const override {
    // The spinner replaces the button and takes no tap, so a second check cannot be started from
    // here while one is running.
    if (checking) {
      auto spinner = mk<tessel::ActivityIndicator>();
      spinner->size = 18;
      return mk<tk::SizedBox>(32, 32, mk<tk::Center>(spinner));
    }
    return mk<DashboardIconButton>(DashboardGlyphs::bolt(), dashboardL10n(ctx).serviceCheckAll(), onTap);
  }
};

// Holds the link between the card and the probe service: which targets the last build showed,
// which are watched, and whether a move between the two is due.
class ServiceStatusCardState : public tk::State<ServiceStatusCard> {
 public:
  void didChangeDependencies() override {
    // This hook can run again when an inherited value changes; the container and the service are
    // taken once, so later unwatch calls reach the same service that was asked to watch.
    if (container_) return;
    container_ = tk::ProviderScope::containerOf(context());
    if (container_) services_ = container_->notifier(serviceStatusProvider);
  }
  void dispose() override {
    *alive_ = false;
    // Gives back the watches actually made, not the targets last shown: the two differ when the
    // card goes away before the callback after the frame has run.
    if (services_)
      for (ServiceTarget t : watched_) services_->unwatch(t);
    watched_.clear();
  }

  ViewPtr build(tk::BuildContext&) override {
    return mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr { return content(ctx, ref); });
  }

 private:
  ViewPtr content(tk::BuildContext& ctx, tk::WatchRef& ref) {
    const AppLocalizations& l = dashboardL10n(ctx);
    const DashboardDensity density = DashboardDensityScope::of(ctx);
    const double scale = DashboardDensityScope::scaleOf(ctx);
    const bool mobile = density == DashboardDensity::mobile;
    // The clamp keeps the row arithmetic within one or two columns whatever the widget was given.
    const int columns = std::clamp(view().columns, 1, 2);
    const bool narrow = columns == 1;
    const int count = serviceShownCount(columns, mobile);
    // The enabled list is cut to the first `count` entries in its own order, so moving a target up
    // the list can bring it onto the card and push another off.
    const QList<ServiceTarget> enabled = ref.watch(enabledServiceTargetsProvider);
    const QList<ServiceTarget> shown = enabled.mid(0, count);
    syncShown(shown, count);
    const auto state = ref.watch(serviceStatusProvider);
    std::vector<ServiceView> views;
    for (ServiceTarget t : shown) views.push_back(ServiceView::of(t, state));

    tk::BuildContext* pc = &ctx;
    auto open = tk::Fn<void()>([pc] { showServiceStatusSheet(*pc); });
    auto header = mk<DashboardCardHeader>(DashboardGlyphs::gauge(), l.serviceStatus());
    // One column has no room for the chip, and the check button is left out below for the same
    // case.
    if (!narrow) {
      // The summary covers only the targets shown, so a failing service further down the enabled
      // list does not change the chip.
      if (auto summary = serviceSummaryOf(views)) {
        header->trailing.push_back(summary->abnormal > 0
                                       ? mk<DashboardChip>(l.serviceAbnormalCount(summary->abnormal), DashboardChipTone::warn)
                                       : mk<DashboardChip>(l.serviceAllAvailable(), DashboardChipTone::ok));
      }
    }
    // On mobile the whole card opens the sheet and the chevron is just a sign of it; on the other
    // densities the chevron is a button and the card itself takes no tap.
    if (mobile) {
      header->chevron = true;
    } else {
      tk::Views buttons;
      if (!narrow) {
        bool checking = false;
        // One target still loading is enough to turn the button into a spinner.
        for (ServiceTarget t : shown) checking = checking || state.isLoading(t);
        ServiceStatus* services = services_.get();
        // The shown list is captured by value, so a tap refreshes the targets this build displayed
        // and not every enabled one.
        buttons.push_back(mk<CheckAllButton>(checking, tk::Fn<void()>([services, shown] {
                                               if (services) services->refresh(shown);
                                             })));
      }
      buttons.push_back(mk<DashboardIconButton>(DashboardGlyphs::openChevron(), l.serviceStatus(), open));
      auto row = mk<tk::Row>(buttons);
      row->mainAxisSize = tk::MainAxisSize::min;
      header->trailing.push_back(tk::Transform::translate({8, 0}, row));
    }

    // The extent is the height of one normal cell and follows the text scale, while the spacing
    // does not: compact at scale 1.5 gives cells of 60 with gaps of 6.
    const double extent = (mobile ? 44 : density == DashboardDensity::compact ? 40 : 46) * scale;
    const double spacing = density == DashboardDensity::compact ? 6 : 8;
    const ServiceGridRows grid = serviceGridRowsOf(int(views.size()), columns, mobile);
    tk::Views rows;
    // Runs across all rows, so the cells take the views in order; the row sizes must add up to the
    // number of views.
    size_t next = 0;
    for (int n : grid.rowSizes) {
      tk::Views cells;
      for (int i = 0; i < n; ++i) cells.push_back(tk::Expanded(mk<ServiceCell>(views[next++], extent, grid.tall)));
      auto row = mk<tk::Row>(cells);
      row->spacing = spacing;
      if (grid.tall) row->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      // A tall row is as high as two normal rows with their gap, 2 × 46 + 8 = 100 at the standard
      // density, so the grid keeps its height whether it holds two targets or four.
      rows.push_back(grid.tall ? ViewPtr(mk<tk::SizedBox>(-1, 2 * extent + spacing, row)) : ViewPtr(row));
    }
    auto gridCol = mk<tk::Column>(rows);
    gridCol->spacing = spacing;
    gridCol->mainAxisSize = tk::MainAxisSize::min;
    gridCol->crossAxisAlignment = tk::CrossAxisAlignment::stretch;

    tk::Views body{header};
    // The mobile column shrinks to its content and has no spare height for a spacer, so it gets a
    // fixed gap; elsewhere the spacer pushes the grid to the bottom of the card.
    if (mobile) body.push_back(mk<tk::SizedBox>(-1, 12));
    else body.push_back(tk::Spacer());
    body.push_back(gridCol);
    auto col = mk<tk::Column>(body);
    col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    col->mainAxisSize = mobile ? tk::MainAxisSize::min : tk::MainAxisSize::max;
    auto card = mk<DashboardCard>(col);
    card->semanticLabel = l.serviceStatus();
    if (mobile) card->onTap = open;
    return card;
  }

  // Moves the watches to the shown targets after the frame; several builds in one frame make one move.
  void syncShown(const QList<ServiceTarget>& shown, int count) {
    const std::set<ServiceTarget> set(shown.begin(), shown.end());
    // The count is compared as well as the set: with two targets enabled, going from one column to
    // two keeps the set but raises the count from 2 to 4, which still has to be published. The set
    // ignores order, so a mere reordering moves nothing.
    if (set == shown_ && shownCount_ == count) return;
    shown_ = set;
    shownCount_ = count;
    // The fields above are updated even when a callback is already waiting, and that callback
    // reads them when it runs, so the last build of the frame wins.
    if (syncScheduled_) return;
    syncScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    // Setting a provider and changing watches in the middle of a build would alter state that the
    // build is reading, so both wait until the frame is done.
    tk::Scheduler::instance().addPostFrameCallback(
        [this, alive](tk::Duration) {
          // Checked before any member is touched, because the callback may run after the state has
          // been disposed or destroyed.
          if (alive.expired() || !*alive.lock()) return;
          syncScheduled_ = false;
          if (!mounted() || !container_ || !services_) return;
          container_->notifier(shownServiceCountProvider)->setValue(*shownCount_);
          // New targets are watched before old ones are dropped: going from A to B watches B
          // first, so the card never holds zero watches in between. A target in both sets is left
          // alone.
          for (ServiceTarget t : shown_)
            if (!watched_.count(t)) services_->watch(t);
          for (ServiceTarget t : watched_)
            if (!shown_.count(t)) services_->unwatch(t);
          // Records what has been registered; without it the next move would watch the same
          // targets again and dispose would not release them.
          watched_ = shown_;
        },
        true);
  }

  sc::Container* container_ = nullptr;
  std::shared_ptr<ServiceStatus> services_;
  // shown_ is what the latest build wants and watched_ is what the service has been told; they may
  // differ between a build and the callback after its frame.
  std::set<ServiceTarget> shown_, watched_;
  // Empty until the first build, so that build always schedules a move and publishes its count,
  // even when no target is enabled and both sets are empty.
  std::optional<int> shownCount_;
  bool syncScheduled_ = false;
  // The state holds the only lasting reference and callbacks keep a weak one, so either a false
  // value or an expired pointer tells them to stop.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> ServiceStatusCard::createState() const { return std::make_unique<ServiceStatusCardState>(); }

}  // namespace ks::views
