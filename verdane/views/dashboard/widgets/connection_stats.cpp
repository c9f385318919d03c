/*
 * Shows three counts side by side and opens the matching list when one is pressed. The connection
 * count comes from the polling base class, the requests and DNS queries from container providers.
 * A change from any source only schedules an update, on the traffic beat or by a short timer while
 * there is no run time. The update then reads all three sources again and copies them into the
 * shown fields in one step. Scheduled callbacks may outlive the state, so they test a shared flag
 * first.
 */
#include "verdane/views/dashboard/widgets/connection_stats.h"

#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/paged_sheet.h"
#include "tessel_ui/overlays/sheet.h"
#include "tessel_ui/shell/route_motion.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/enum_ext.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/pages.h"
#include "verdane/views/dashboard/widgets/traffic_beat.h"

#include <optional>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

namespace {
double tabHeightOf(DashboardDensity density) { return density == DashboardDensity::compact ? 32 : 36; }
// A tab end rounded by half its height then shares its centre with the card's corner. A card
// radius of 24 with a tab of 36 would give 24 - 18 = 6.
double tabInsetOf(DashboardDensity density) { return dashboardCardRadius(density) - tabHeightOf(density) / 2; }
}  // namespace

// The scale applies to the tab height alone; the inset is worked out from the unscaled height. An
// inset of 6, a height of 36 and a scale of 1.5 would give 6 + 54 + 12 = 72.
double connectionsTableTop(DashboardDensity density, double scale) {
  return tabInsetOf(density) + tabHeightOf(density) * scale + 12;
}

// The pairs are in the order dns, activeOnly. Requests and connections share one list and differ
// only in the filter.
DashboardFeedStart dashboardFeedStartOf(DashboardFeed feed) {
  switch (feed) {
    case DashboardFeed::connections: return {false, true};
    case DashboardFeed::requests: return {false, false};
    case DashboardFeed::dns: return {true, false};
  }
  // Reached only by a value outside the enumeration, which opens the same list as requests.
  return {};
}

void openDashboardFeed(tk::BuildContext& ctx, DashboardFeed feed) {
  DashboardPagesPtr pages = dashboardPagesOf(ctx);
  // The pages object can be missing, or present without a builder for this page; both end in a
  // warning and no sheet.
  if (!pages || !pages->requests) {
    commonPrint().log(QStringLiteral("dashboard: the requests page is not available"), LogLevel::warning);
    return;
  }
  const DashboardFeedStart start = dashboardFeedStartOf(feed);
  // Copied out so that the sheet's builder, which runs after this function may have returned, does
  // not depend on the local pages pointer.
  auto build = pages->requests;
  (void)tessel::showSnapSheet(ctx, [build, start](tk::BuildContext&, tk::ScrollController* controller) -> ViewPtr {
    return mk<tessel::NestedPagedSheet>(
        [build, start, controller](tk::BuildContext&) -> ViewPtr { return build(start.dns, start.activeOnly, controller); });
  });
}

namespace {

// One count in the card's figure style.
class StatCount : public tk::StatelessView {
 public:
  explicit StatCount(int64_t value) : value(value) {}
  int64_t value;
  ViewPtr build(tk::BuildContext& ctx) const override {
    tk::TextStyle style = DashboardText::figure(ctx, tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::title2));
    style.letterSpacing = 0;
    auto text = mk<tk::Text>(dashboardCount(value), style);
    // A long count stays on one line, so it cannot make its column taller than its neighbours.
    text->maxLines = 1;
    text->softWrap = false;
    return text;
  }
};

// One pressable count with its feed's label; a press opens the feed.
class FeedStat : public tk::StatelessView {
 public:
  FeedStat(DashboardFeed feed, double radius, int64_t count) : feed(feed), radius(radius), count(count) {}
  DashboardFeed feed;
  double radius;  // of the press highlight
  int64_t count;
  ViewPtr build(tk::BuildContext& ctx) const override {
    const QString label = dashboardFeedLabel(feed);
    auto caption = mk<tk::Text>(label, DashboardText::label(ctx));
    caption->maxLines = 1;
    caption->overflow = tk::TextOverflow::ellipsis;
    auto col = mk<tk::Column>(tk::Views{mk<StatCount>(count), caption});
    col->spacing = 2;
    col->mainAxisSize = tk::MainAxisSize::min;
    col->crossAxisAlignment = tk::CrossAxisAlignment::center;
    // The button reads as the feed and its count, not as two loose texts.
    tk::SemanticsConfiguration sc;
    sc.label = label;
    sc.value = dashboardCount(count);
    sc.excludeChildren = true;
    auto press = mk<tessel::PressSurface>(mk<tk::Semantics>(sc, col));
    press->color = tk::colors::transparent;
    press->customBorder = tessel::AppShape::all(radius);
    press->look = tessel::PressLook::ink;
    press->padding = tk::EdgeInsets::symmetric(0, 10);
    // The press callback captures the feed by value rather than this view, so it does not rely on
    // the view object staying around.
    const DashboardFeed f = feed;
    tk::BuildContext* at = &ctx;
    press->onPressed = tk::Fn<void()>([at, f] { openDashboardFeed(*at, f); });
    return tk::MergeSemantics(press);
  }
};

// The three count fields hold what is on screen, not the latest values; between a change and the
// next showCounts() the sources may be ahead of them.
class ConnectionStatsCardState final : public ConnectionsPolling<ConnectionStatsCard> {
 public:
  void initState() override {
    ConnectionsPolling::initState();
    countsToken_ = polledConnections.addListener([this] { connectionsMoved(); });
  }
  // Can run more than once. The route hold is told each time, while the set-up below happens once,
  // as soon as a container is found.
  void didChangeDependencies() override {
    ConnectionsPolling::didChangeDependencies();
    hold_.didChangeDependencies(context());
    if (container_) return;
    container_ = tk::ProviderScope::containerOf(context());
    if (!container_) return;
    beat_ = std::make_unique<TrafficBeat>(*container_);
    // The first counts are taken directly, so the first build does not have to wait for a beat.
    connections_ = polledConnections.value();
    requests_ = container_->read(requestCountProvider);
    dns_ = container_->read(dnsQueryCountProvider);
    // The listeners ignore the values they are given, since showCounts() reads the sources itself.
    requestsSub_ = container_->listen(requestCountProvider, [this](const auto&, const auto&) { eventsCounted(); });
    dnsSub_ = container_->listen(dnsQueryCountProvider, [this](const auto&, const auto&) { eventsCounted(); });
  }
  void dispose() override {
    *alive_ = false;
    countsTimer_.reset();
    requestsSub_ = {};
    dnsSub_ = {};
    beat_.reset();
    // Has to come before the base class's dispose(), which disposes the notifier this listener is
    // attached to.
    polledConnections.removeListener(countsToken_);
    hold_.dispose();
    ConnectionsPolling::dispose();
  }
  bool canPoll() const override { return ConnectionsPolling::canPoll() && container_; }

  ViewPtr build(tk::BuildContext& ctx) override {
    // The highlight's radius is the card's less the padding of 8 set below, which keeps the two
    // corners concentric: a card radius of 20 would give 12. Change both numbers together.
    const double radius = dashboardCardRadius(DashboardDensityScope::of(ctx)) - 8;
    auto row = mk<tk::Row>(tk::Views{tk::Expanded(mk<FeedStat>(DashboardFeed::connections, radius, connections_)),
                                     tk::Expanded(mk<FeedStat>(DashboardFeed::requests, radius, requests_)),
                                     tk::Expanded(mk<FeedStat>(DashboardFeed::dns, radius, dns_))});
    auto card = mk<DashboardCard>(row);
    card->padding = tk::EdgeInsets::all(8);
    card->semanticLabel = dashboardL10n(ctx).connectionStats();
    return card;
  }

 private:
  void connectionsMoved() {
    // A change before the set-up has no beat to go to and is not lost, because the set-up reads
    // the current value.
    if (beat_) beat_->showOnBeat(shower());
  }
  void eventsCounted() {
    if (!container_ || !beat_) return;
    // A run time means the proxy is running, and the counts then wait for the beat.
    if (container_->read(runTimeProvider).has_value()) {
      beat_->showOnBeat(shower());
      return;
    }
    // A pending timer is not restarted. With changes at 0, 100 and 250 ms, all are shown at 300
    // ms; restarting would put the update off for as long as changes keep coming.
    if (countsTimer_ && countsTimer_->isActive()) return;
    std::weak_ptr<bool> alive = alive_;
    countsTimer_.emplace(rt::Timer::once(ConnectionStatsCard::kCountsDelay, [this, alive] {
      if (auto a = alive.lock(); a && *a) showCounts();
    }));
  }
  // The callback holds the flag weakly: the lock fails once the state is destroyed, and the flag
  // reads false once it is disposed, so `this` is used in neither case.
  std::function<void()> shower() {
    std::weak_ptr<bool> alive = alive_;
    return [this, alive] {
      if (auto a = alive.lock(); a && *a) showCounts();
    };
  }
  void showCounts() {
    countsTimer_.reset();
    if (!mounted() || !container_) return;
    const int64_t connections = polledConnections.value();
    const int64_t requests = container_->read(requestCountProvider);
    const int64_t dns = container_->read(dnsQueryCountProvider);
    // Several changes can lead to more than one call; a call that finds nothing new causes no
    // rebuild.
    if (connections == connections_ && requests == requests_ && dns == dns_) return;
    setState([&] {
      connections_ = connections;
      requests_ = requests;
      dns_ = dns;
    });
  }

  // Also marks the set-up as done: polling and event handling wait until it is set.
  sc::Container* container_ = nullptr;
  std::unique_ptr<TrafficBeat> beat_;
  tessel::RouteMotionHold hold_;
  std::optional<rt::Timer> countsTimer_;
  sc::Subscription requestsSub_, dnsSub_;
  int countsToken_ = 0;
  int64_t connections_ = 0, requests_ = 0, dns_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> ConnectionStatsCard::createState() const { return std::make_unique<ConnectionStatsCardState>(); }

}  // namespace ks::views
