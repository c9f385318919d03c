/*
 * Measures the resident memory of the app and, while it is connected, of the core, and shows both
 * in a dashboard card and in a detail sheet. Reads go through the MemoryOps held by a provider;
 * readMemory turns a failed read into an empty result, so both views keep their last figures. The
 * card stops polling while its sheet is open, and the sheet polls for itself and can also request
 * a garbage collection. The coroutines of both states copy a shared alive flag before they suspend
 * and test it before touching members again, because dispose may have run meanwhile.
 */
#include "verdane/views/dashboard/widgets/memory_info.h"

#include "platform/base/logger.h"
#include "platform/system/process_memory.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/animated_size.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/transform.h"
#include "platform/toolkit/widgets/wrap.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/list_header.h"
#include "tessel_ui/shell/fade_through.h"
#include "tessel_ui/surfaces/line_chart.h"
#include "tessel_ui/theme/builders.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/motion.h"
#include "tessel_ui/theme/motion_duration.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_provider.h"
#include "verdane/core/controller.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/nested_sheets.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/glyphs.h"
#include "verdane/views/dashboard/widgets/pages.h"
#include "verdane/views/dashboard/widgets/traffic_beat.h"
#include "verdane/widgets/active_polling.h"
#include "verdane/widgets/app_context.h"

#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
using tessel::AppTextStyle;
namespace Styles = tessel::AppTextStyles;

// Without statistics the core counts as 0 bytes and coreStats stays empty. That emptiness, not the
// zero, is what the sheet tests to show its "not running" line.
MemorySnapshot MemorySnapshot::resolve(std::optional<core::CoreMemoryStats> stats, int64_t appRss) {
  if (!stats) return {appRss, 0, std::nullopt};
  return {appRss, stats->rss, stats};
}

// The part of the core's resident size that the four named counters do not explain. With 100
// resident and counters adding up to 75 it is 25; with 60 resident it is 0, because the counters
// can add up to more than is resident and a negative row would make no sense.
int64_t MemorySnapshot::coreOther() const {
  if (!coreStats) return 0;
  const auto& s = *coreStats;
  return std::max<int64_t>(0, coreRss - (s.heapInuse + s.heapIdle + s.stackInuse + s.runtimeOther));
}

namespace {
QCoro::Task<MemorySnapshot> readSnapshot(sc::Container& c) {
  // An app size that cannot be read counts as 0 instead of failing the whole snapshot.
  const int64_t app = sys::currentResidentBytes().value_or(0);
  std::optional<core::CoreMemoryStats> stats;
  // A core in any other state is not asked, and the snapshot then carries the app's figure alone.
  // The container is not used after the await below.
  if (c.read(coreStatusProvider) == CoreStatus::connected) {
    core::CoreController* core = c.read(core::coreHandlerProvider);
    auto ask = core->handler().getMemoryStats();
    stats = co_await std::move(ask);
  }
  co_return MemorySnapshot::resolve(stats, app);
}
// Unlike readMemory this lets a failure pass to its caller; handleRelease turns it into the error
// banner.
QCoro::Task<void> collectGarbage(sc::Container& c) {
  core::CoreController* core = c.read(core::coreHandlerProvider);
  auto gc = core->handler().forceGc();
  co_await std::move(gc);
}
}  // namespace

// Binds the real readers. Callers fetch the ops from the provider on each use instead of keeping
// them, so they follow whatever the provider holds at that moment.
MemoryOpsPtr defaultMemoryOps(sc::Ref) {
  auto ops = std::make_shared<MemoryOps>();
  ops->read = &readSnapshot;
  ops->collect = &collectGarbage;
  return ops;
}

// Any exception, from the provider as well as from the read, ends in the log and an empty result.
// Callers must take empty as "keep the old figures", not as zero memory.
QCoro::Task<std::optional<MemorySnapshot>> readMemory(sc::Container& c) {
  try {
    // The local shared pointer keeps the ops alive while the read is suspended.
    MemoryOpsPtr ops = c.read(memoryOpsProvider);
    auto read = ops->read(c);
    MemorySnapshot s = co_await std::move(read);
    co_return s;
  } catch (...) {
    const std::exception_ptr e = std::current_exception();
    commonPrint().log(QStringLiteral("updateMemory error: ") + core::failureText(e), core::coreFailureLogLevel(e));
  }
  co_return std::nullopt;
}

QString memoryPercent(int64_t bytes, int64_t total) {
  // An empty total gives 0% instead of a division by zero.
  const double p = total == 0 ? 0 : double(bytes) * 100 / double(total);
  QString t = QString::number(p, 'f', 1);
  // Cuts the decimal when it is zero: 12.5 stays, 50.0 becomes 50. The zeros are removed only
  // behind a dot, and the dot itself stops the loop, so 100.0 ends as 100 and not as 1.
  if (t.contains('.')) {
    while (t.endsWith('0')) t.chop(1);
    if (t.endsWith('.')) t.chop(1);
  }
  return t + QStringLiteral("%");
}

// Rows in display order, none without statistics. As long as the counters do not exceed the
// resident size, the rows add up to it, with the last one taking the remainder.
std::vector<std::pair<QString, int64_t>> memoryCoreRows(const AppLocalizations& l, const MemorySnapshot& s) {
  if (!s.coreStats) return {};
  std::vector<std::pair<QString, int64_t>> rows{{l.memoryCoreHeapInuse(), s.coreStats->heapInuse},
                                                {l.memoryCoreHeapIdle(), s.coreStats->heapIdle},
                                                {l.memoryCoreStack(), s.coreStats->stackInuse},
                                                {l.memoryCoreRuntime(), s.coreStats->runtimeOther}};
  if (s.coreOther() > 0) rows.push_back({l.other(), s.coreOther()});
  return rows;
}

namespace {

// Wraps the sleep in a task of its own, which handleRelease turns into a future beside the release
// work.
QCoro::Task<void> pause(rt::Millis ms) { co_await rt::sleep(ms); }

// The bar's parts in kilobytes, so that a part of several gigabytes still fits.
int barValue(int64_t bytes) { return int(std::min<int64_t>(bytes / 1024, INT32_MAX)); }

// App first, then core. The legend in MemorySummary uses the same two colours, so a change here
// has to be made there too.
ViewPtr proportionBar(tk::BuildContext& ctx, const MemorySnapshot& s) {
  const DashboardColors c = DashboardColors::of(ctx);
  return mk<tessel::ProportionBar>(std::vector<tessel::ProportionBar::Segment>{
      {schemeOf(ctx).primary, barValue(s.appRss)}, {c.upload, barValue(s.coreRss)}});
}

// Number and unit are separate texts because their styles differ in size; the baseline alignment
// makes them read as one figure.
ViewPtr amountText(tk::BuildContext& ctx, int64_t bytes, const tk::TextStyle& value, const tk::TextStyle& unit) {
  const TrafficShow t = trafficShowOf(double(bytes));
  auto row = mk<tk::Row>(tk::Views{mk<tk::Text>(t.value, value), mk<tk::Text>(QStringLiteral(" ") + t.unit, unit)});
  row->mainAxisSize = tk::MainAxisSize::min;
  row->crossAxisAlignment = tk::CrossAxisAlignment::baseline;
  return row;
}

// The card's figures: the total, the bar and the legend.
class MemorySummary : public tk::StatelessView {
 public:
  MemorySummary(MemorySnapshot snapshot, DashboardDensity density) : snapshot(std::move(snapshot)), density(density) {}
  MemorySnapshot snapshot;
  DashboardDensity density;
  ViewPtr build(tk::BuildContext& ctx) const override {
    const AppLocalizations& l = dashboardL10n(ctx);
    const auto& scheme = schemeOf(ctx);
    const bool mobile = density == DashboardDensity::mobile;
    tk::TextStyle figure = DashboardText::figure(ctx, Styles::of(ctx, mobile ? AppTextStyle::title1 : AppTextStyle::title2));
    const tk::TextStyle unit = DashboardText::unit(ctx, Styles::of(ctx, AppTextStyle::footnote));
    tk::TextStyle legendLabel = tessel::TextStyleExtension::toTabular(Styles::of(ctx, AppTextStyle::caption1));
    legendLabel.color = scheme.onSurfaceVariant;
    const tk::TextStyle legendAmount = tessel::TextStyleExtension::toTabular(Styles::of(ctx, AppTextStyle::footnote));
    auto entry = [&](tk::Color color, const QString& label, int64_t bytes) -> ViewPtr {
      tk::BoxDecoration dot;
      dot.color = color;
      dot.shape = tk::BoxShape::circle;
      auto row = mk<tk::Row>(tk::Views{mk<tk::SizedBox>(8, 8, mk<tk::DecoratedBox>(dot)), mk<tk::Text>(label, legendLabel),
                                       mk<tk::Text>(dashboardTraffic(bytes), legendAmount)});
      row->spacing = 6;
      row->mainAxisSize = tk::MainAxisSize::min;
      return row;
    };
    auto legend = mk<tk::Wrap>(tk::Views{entry(scheme.primary, l.app(), snapshot.appRss),
                                         entry(DashboardColors::of(ctx).upload, l.core(), snapshot.coreRss)});
    legend->spacing = 16;
    legend->runSpacing = 4;
    tk::Views items{amountText(ctx, snapshot.total(), figure, unit)};
    // On mobile the column shrinks to its content, so the gap is fixed. Elsewhere the spacer takes
    // the free height and pushes bar and legend to the bottom, which works only with the full main
    // axis size set below and a bounded height from the card.
    if (mobile) items.push_back(mk<tk::SizedBox>(-1, 14));
    else items.push_back(tk::Spacer());
    items.push_back(proportionBar(ctx, snapshot));
    items.push_back(mk<tk::SizedBox>(-1, density == DashboardDensity::compact ? 8 : 10));
    items.push_back(legend);
    auto col = mk<tk::Column>(items);
    col->crossAxisAlignment = tk::CrossAxisAlignment::start;
    col->mainAxisSize = mobile ? tk::MainAxisSize::min : tk::MainAxisSize::max;
    // Gives the card's total as one labelled value; as a live region, a changed figure can be
    // announced without the user moving to it.
    tk::SemanticsConfiguration sc;
    sc.label = l.total();
    sc.value = dashboardTraffic(snapshot.total());
    sc.isLiveRegion = true;
    return mk<tk::Semantics>(sc, col);
  }
};

// The card's state. A poll reads a snapshot and hands it to the beat, which decides when it
// appears; opening the sheet suspends this cycle until the sheet closes.
class MemoryInfoState : public widgets::ActivePollingState<MemoryInfo> {
 public:
  void initState() override { ActivePollingState::initState(); }
  void didChangeDependencies() override {
    ActivePollingState::didChangeDependencies();
    // Dependencies can change many times, but container and beat are set up once. Until then
    // canPoll refuses, so pollOnce can rely on the container.
    if (container_) return;
    container_ = tk::ProviderScope::containerOf(context());
    if (container_) beat_ = std::make_unique<TrafficBeat>(*container_);
  }
  void dispose() override {
    *alive_ = false;
    // The flag is cleared before this, so a beat callback or a suspended poll that still runs
    // later returns without touching this object.
    beat_.reset();
    ActivePollingState::dispose();
  }
  // While the sheet is open it reads the same figures itself, so polling here as well would double
  // the requests to the core.
  bool canPoll() const override { return ActivePollingState::canPoll() && !detailOpen_ && container_; }

  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = dashboardL10n(ctx);
    const DashboardDensity density = DashboardDensityScope::of(ctx);
    const bool mobile = density == DashboardDensity::mobile;
    auto header = mk<DashboardCardHeader>(DashboardGlyphs::memoryChip(), l.memoryInfo());
    auto open = tk::Fn<void()>([this] { rt::spawn(showDetail(), QStringLiteral("memory detail")); });
    // On mobile the whole card opens the sheet and the chevron is only a hint; in the other
    // densities the icon button is the only way in.
    if (mobile) header->chevron = true;
    else
      header->trailing = {tk::Transform::translate(
          {8, 0}, mk<DashboardIconButton>(DashboardGlyphs::openChevron(), l.details(l.memoryInfo()), open))};
    tk::Views items{header, mk<tk::SizedBox>(-1, mobile ? 12 : density == DashboardDensity::compact ? 4 : 6)};
    ViewPtr summary = mk<MemorySummary>(latest_, density);
    // The expanded summary needs a column with the full height, hence the matching choice of main
    // axis size below. On mobile both take only what they need.
    items.push_back(mobile ? summary : tk::Expanded(summary));
    auto col = mk<tk::Column>(items);
    col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    col->mainAxisSize = mobile ? tk::MainAxisSize::min : tk::MainAxisSize::max;
    auto card = mk<DashboardCard>(col);
    card->semanticLabel = l.memoryInfo();
    if (mobile) card->onTap = open;
    return card;
  }

 protected:
  rt::Future<void> poll(std::function<bool()> isCurrent) override { return rt::toFuture(pollOnce(std::move(isCurrent))); }
  rt::Millis pollInterval() const override { return MemoryInfo::kPollMs; }

 private:
  QCoro::Task<void> pollOnce(std::function<bool()> isCurrent) {
    // A copy in the coroutine's own frame: after the await this object may be gone, and reading
    // the member would then be invalid.
    std::shared_ptr<bool> alive = alive_;
    auto read = readMemory(*container_);
    const std::optional<MemorySnapshot> s = co_await std::move(read);
    // The flag has to come first, since the later tests reach members. A result that is no longer
    // current is dropped, and a failed read leaves the card as it was.
    if (!*alive || !s || !isCurrent() || !beat_) co_return;
    const MemorySnapshot next = *s;
    // The figure waits for the beat, so the state is checked once more when the callback runs. An
    // unchanged snapshot causes no rebuild.
    beat_->showOnBeat([this, alive, next] {
      if (!*alive || !mounted() || latest_ == next) return;
      setState([&] { latest_ = next; });
    });
  }
  QCoro::Task<void> showDetail() {
    // A second tap while the sheet is open does nothing.
    if (detailOpen_ || !mounted()) co_return;
    std::shared_ptr<bool> alive = alive_;
    // Set before polling stops, so that canPoll already refuses if it is asked while the sheet is
    // opening.
    detailOpen_ = true;
    stopPolling();
    // The builder captures this copy, not the state, so it stays valid whatever happens to the
    // card.
    const MemorySnapshot first = latest_;
    auto sheet = ks::ui::showNestedSheet(context(), [first](tk::BuildContext&) -> ViewPtr { return mk<MemoryDetailSheet>(first); });
    co_await std::move(sheet);
    if (!*alive || !mounted()) co_return;
    // Cleared before the restart, because canPoll refuses while it is set.
    detailOpen_ = false;
    restartPolling();
  }

  // Not owned; found through the provider scope.
  sc::Container* container_ = nullptr;
  std::unique_ptr<TrafficBeat> beat_;
  // The snapshot on display, which also serves as the sheet's starting figures.
  MemorySnapshot latest_;
  bool detailOpen_ = false;
  // Shared with the coroutines and beat callbacks, so it outlives this object when one of them is
  // still pending.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The sheet's state. It starts with the card's snapshot, so it shows figures at once, and then
// replaces them with its own polls or with the read that follows a release.
class MemoryDetailSheetState : public widgets::ActivePollingState<MemoryDetailSheet> {
 public:
  void initState() override {
    // Taken before the base class starts its work, so no poll result can be overwritten by the
    // older snapshot.
    snapshot_ = view().snapshot;
    ActivePollingState::initState();
  }
  void didChangeDependencies() override {
    ActivePollingState::didChangeDependencies();
    if (!container_) container_ = tk::ProviderScope::containerOf(context());
  }
  void dispose() override {
    *alive_ = false;
    ActivePollingState::dispose();
  }
  bool canPoll() const override { return ActivePollingState::canPoll() && container_; }

  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = dashboardL10n(ctx);
    // The last argument is the section's key. The app section keeps one value; the core section
    // switches between 0 and 1 as statistics disappear and appear.
    tk::Views items{overview(ctx), section(ctx, l.app(), snapshot_.appRss, appRows(ctx), int(false)),
                    section(ctx, l.core(), snapshot_.coreRss, coreRows(ctx), int(snapshot_.coreStats.has_value()))};
    auto col = mk<tk::Column>(items);
    col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    col->mainAxisSize = tk::MainAxisSize::min;
    auto list = sheetPageList(ctx, col);
    auto scaffold = mk<ui::Scaffold>(list);
    scaffold->title = l.memoryInfo();
    tessel::IconButtonData release;
    release.glyph = DashboardGlyphs::broom();
    release.tooltip = l.releaseMemory();
    release.isLoading = releasing_;
    // The handler stays set while a release runs; handleRelease itself ignores the extra press.
    release.onPressed = tk::Fn<void()>([this] { rt::spawn(handleRelease(), QStringLiteral("memory release")); });
    scaffold->actions = {release};
    return scaffold;
  }

 protected:
  rt::Future<void> poll(std::function<bool()> isCurrent) override { return rt::toFuture(pollOnce(std::move(isCurrent))); }
  rt::Millis pollInterval() const override { return MemoryInfo::kPollMs; }

 private:
  ViewPtr overview(tk::BuildContext& ctx) {
    const AppLocalizations& l = dashboardL10n(ctx);
    const auto& scheme = schemeOf(ctx);
    tk::TextStyle label = Styles::of(ctx, AppTextStyle::headline);
    label.color = scheme.onSurfaceVariant;
    tk::TextStyle value = Styles::of(ctx, AppTextStyle::title1, true);
    value.color = scheme.onSurface;
    tk::TextStyle unit = Styles::of(ctx, AppTextStyle::headline);
    unit.color = scheme.onSurfaceVariant;
    tk::TextStyle note = Styles::of(ctx, AppTextStyle::footnote);
    note.color = scheme.onSurfaceVariant;
    const TrafficShow t = trafficShowOf(double(snapshot_.total()));
    auto amount = mk<tk::Row>(tk::Views{mk<tk::Text>(t.value, value), mk<tk::SizedBox>(6, -1), mk<tk::Text>(t.unit, unit)});
    amount->crossAxisAlignment = tk::CrossAxisAlignment::baseline;
    amount->mainAxisSize = tk::MainAxisSize::min;
    auto col = mk<tk::Column>(tk::Views{mk<tk::Text>(l.total(), label), mk<tk::SizedBox>(-1, 4), amount, mk<tk::SizedBox>(-1, 16),
                                        proportionBar(ctx, snapshot_), mk<tk::SizedBox>(-1, 8),
                                        mk<tk::Text>(l.memoryEstimateDesc(), note)});
    col->crossAxisAlignment = tk::CrossAxisAlignment::start;
    col->mainAxisSize = tk::MainAxisSize::min;
    return mk<tk::Padding>(tk::EdgeInsets::only(tessel::listInsetsOf(ctx).item, 8, tessel::listInsetsOf(ctx).item, 0), col);
  }
  // Shows a share, not an amount; the amount stands in the section header. A heap of 30 MB in a
  // core of 120 MB reads 25%.
  ViewPtr row(tk::BuildContext& ctx, const QString& label, int64_t bytes, int64_t total) {
    tk::TextStyle pct = Styles::of(ctx, AppTextStyle::subheadline);
    pct.color = schemeOf(ctx).onSurfaceVariant;
    auto line = mk<tk::Row>(tk::Views{tk::Expanded(mk<tk::Text>(label, Styles::of(ctx, AppTextStyle::body))),
                                      mk<tk::Text>(memoryPercent(bytes, total), pct)});
    line->spacing = 20;
    auto item = mk<tessel::DecorationListItem>(line);
    return item;
  }
  tk::Views appRows(tk::BuildContext& ctx) {
    // The app has no breakdown, so its one row is measured against itself: 100%, or 0% when the
    // size could not be read.
    return {row(ctx, dashboardL10n(ctx).memoryAppResident(), snapshot_.appRss, snapshot_.appRss)};
  }
  tk::Views coreRows(tk::BuildContext& ctx) {
    const AppLocalizations& l = dashboardL10n(ctx);
    // One centred line takes the place of the rows, so the section keeps its header and does not
    // vanish when the core stops.
    if (!snapshot_.coreStats) {
      auto t = mk<tk::Text>(l.memoryCoreNotRunning(), Styles::of(ctx, AppTextStyle::body));
      return {mk<tessel::DecorationListItem>(mk<tk::Center>(t))};
    }
    tk::Views out;
    for (const auto& [label, bytes] : memoryCoreRows(l, snapshot_)) out.push_back(row(ctx, label, bytes, snapshot_.coreRss));
    return out;
  }
  ViewPtr section(tk::BuildContext& ctx, const QString& title, int64_t bytes, tk::Views rows, int key) {
    tk::TextStyle amount = Styles::of(ctx, AppTextStyle::footnote);
    amount.color = schemeOf(ctx).onSurfaceVariant;
    auto header = mk<tessel::ListHeader>(title);
    header->trailing = mk<tk::Text>(trafficShowOf(double(bytes)).show(), amount);
    tk::Views grouped;
    // Each row is told its place among the rows of its group, so the position has to be worked out
    // again whenever their number changes, as it does when the remainder row comes or goes.
    for (int i = 0; i < int(rows.size()); ++i)
      grouped.push_back(mk<tessel::ItemPositionProvider>(tessel::itemPositionOf(i, int(rows.size())), rows[size_t(i)]));
    auto group = mk<tk::Column>(grouped);
    group->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    group->mainAxisSize = tk::MainAxisSize::min;
    // Depends on whether there are statistics, not on the figures. New amounts therefore update
    // the group in place, while a core that starts or stops swaps it for a different one.
    group->key = tk::valueKey(key);
    auto size = mk<tk::AnimatedSize>(mk<tessel::FadeThroughBox>(group, tk::Alignment::topCenter()),
                                     tessel::motionDurationOf(ctx, tk::ms(300)));
    size->alignment = tk::Alignment::topCenter();
    size->curve = tessel::standardEasing();
    // The clip cuts off rows that reach beyond the box while its height is still animating. The
    // top alignment keeps the first row still meanwhile.
    auto col = mk<tk::Column>(tk::Views{header, tk::ClipRect(size)});
    col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    col->mainAxisSize = tk::MainAxisSize::min;
    return col;
  }

  QCoro::Task<void> pollOnce(std::function<bool()> isCurrent) {
    std::shared_ptr<bool> alive = alive_;
    auto read = readMemory(*container_);
    const std::optional<MemorySnapshot> s = co_await std::move(read);
    // Same order of tests as in the card, but the result is shown at once, without waiting for a
    // beat.
    if (!*alive || !s || !isCurrent() || !mounted()) co_return;
    const MemorySnapshot next = *s;
    setState([&] { snapshot_ = next; });
  }
  // Collects, reads again and returns the bytes gained. It returns 0 when the sheet has closed or
  // the second read fails; a failed collection throws.
  QCoro::Task<int64_t> release() {
    std::shared_ptr<bool> alive = alive_;
    // Kept in a local because polling goes on during the release and may replace the snapshot
    // before the comparison.
    const int64_t before = snapshot_.total();
    sc::Container* c = container_;
    MemoryOpsPtr ops = c->read(memoryOpsProvider);
    auto gc = ops->collect(*c);
    co_await std::move(gc);
    if (!*alive || !mounted()) co_return 0;
    auto read = readMemory(*c);
    const std::optional<MemorySnapshot> s = co_await std::move(read);
    if (!s || !*alive || !mounted()) co_return 0;
    const MemorySnapshot next = *s;
    setState([&] { snapshot_ = next; });
    // Memory can also grow meanwhile: 200 before and 150 after gives 50, while 210 after gives 0.
    co_return std::max<int64_t>(0, before - next.total());
  }
  QCoro::Task<void> handleRelease() {
    // Guards against a second release while one is running; the button's loading look alone does
    // not.
    if (releasing_ || !container_) co_return;
    std::shared_ptr<bool> alive = alive_;
    sc::Container* c = container_;
    // Fetched before the first await, while the context is certain to be there; the messages below
    // use it after the suspension.
    const AppLocalizations& l = dashboardL10n(context());
    setState([&] { releasing_ = true; });
    QString message;
    BannerLevel level = BannerLevel::success;
    try {
      // Both are started before either is awaited, so they run side by side and the button loads
      // for the longer of the two, not for their sum. Awaiting the pause first means that even a
      // quick failure is reported only after the minimum time.
      auto work = rt::toFuture(release());
      auto wait = rt::toFuture(pause(MemoryDetailSheet::kReleaseAtLeastMs));
      co_await wait;
      const int64_t freed = co_await work;
      // Without a measurable gain the message names no size, which also covers a collection that
      // worked but whose second read failed.
      message = freed > 0 ? l.memoryReleasedSize(trafficShowOf(double(freed)).show()) : l.memoryReleased();
    } catch (...) {
      const std::exception_ptr e = std::current_exception();
      commonPrint().log(QStringLiteral("releaseMemory error: ") + core::failureText(e), core::coreFailureLogLevel(e));
      message = l.releaseMemoryFailed();
      level = BannerLevel::error;
    }
    // Reached after success and failure alike. If the sheet was closed in the meantime, no banner
    // appears.
    if (!*alive || !mounted()) co_return;
    setState([&] { releasing_ = false; });
    // The provider may hold no dialogs, in which case the result goes unannounced.
    if (AppDialogs* d = c->read(appDialogsProvider)) d->showBanner(message, level);
  }

  sc::Container* container_ = nullptr;
  MemorySnapshot snapshot_;
  // Drives the button's loading look and blocks a second release, so both paths through
  // handleRelease have to clear it.
  bool releasing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> MemoryInfo::createState() const { return std::make_unique<MemoryInfoState>(); }
std::unique_ptr<tk::StateBase> MemoryDetailSheet::createState() const { return std::make_unique<MemoryDetailSheetState>(); }

}  // namespace ks::views
