/*
 * Runs the requests page, which shows connections, DNS queries and HTTP exchanges as segments of
 * one view. While the page is active, each poll reads the connections and then, if the HTTP
 * segment is showing, the exchanges; provider listeners pass log changes on through a per-page
 * throttle and a hold that waits for route motion. Each segment's feed or row model, filter and
 * selection live in the page state, and their listeners keep filter counts and selections in step
 * with the records. A wide window shows the selection in a side pane and a narrower one in a
 * sheet, and crossing the width limit moves it between them. Callbacks and coroutines that may
 * outlive the page test a weak flag before touching it, so dispose() must clear that flag first.
 */
#include "verdane/views/connection/requests_view.h"

#include "platform/base/logger.h"
#include "platform/runtime/timing.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/offstage.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "tessel_ui/controls/connected_button.h"
#include "tessel_ui/controls/sheet_scroll.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/shell/route_motion.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_provider.h"
#include "verdane/features/connection/condition_form.h"
#include "verdane/features/connection/connection_rows.h"
#include "verdane/features/connection/connection_texts.h"
#include "verdane/features/connection/dns_detail.h"
#include "verdane/features/connection/exchange_detail.h"
#include "verdane/features/connection/filter_row.h"
#include "verdane/features/connection/minute_list.h"
#include "verdane/features/connection/record_feed.h"
#include "verdane/features/connection/tracker_detail.h"
#include "verdane/features/connection/tracker_row.h"
#include "verdane/features/connection/tracker_scopes.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/core_derived.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/nested_sheets.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/connection/connection_poller.h"
#include "verdane/views/connection/dns_list.h"
#include "verdane/views/connection/http_capture.h"
#include "verdane/views/connection/http_capture_list.h"
#include "verdane/widgets/active_polling.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/staggered_notifier.h"

#include <map>
#include <set>

namespace ks::views {

// While this answers false the header offers no HTTP button and initState() turns a page opened on
// HTTP into one on connections. setSegment() is then never called with http, so the polls end
// after the connections read.
bool showsHttp(const PatchClashConfig&) { return false; }
// False here makes menuItems() start from an empty list, so the segment's own entry stands alone
// and gets no section break.
bool offersCapture(const PatchClashConfig&) { return false; }

namespace {

using features::ConnectionFilters;
using features::ConnectionRows;
using features::DnsFilters;
using features::HttpFilters;

// Also the order of the children in segmentStack(), and the set that settleDetail() and the
// sheet's end handler walk to clear selections. A segment left out here would never be put in the
// stack.
constexpr RequestsSegment kSegments[] = {RequestsSegment::connections, RequestsSegment::http, RequestsSegment::dns};

// The page's filters, shared with the condition forms it opens so that none outlives them.
struct Filters {
  std::unique_ptr<ConnectionFilters> connection = features::connectionFilters();
  std::unique_ptr<DnsFilters> dns = features::dnsFilters();
  std::unique_ptr<HttpFilters> http = features::httpFilters();
  // Runs when the last holder lets go, which may be a condition form still closing and not the
  // page. Each filter is disposed here, before its unique_ptr frees it, so the page must not
  // dispose them itself.
  ~Filters() {
    connection->dispose();
    dns->dispose();
    http->dispose();
  }
};

// Reports the context of the sheet page it sits in while it is mounted.
class SheetProbe : public tk::StatefulView {
 public:
  // openSheet() wraps the sheet's content in this, because closeSheet() needs a context inside the
  // sheet to find the provider that can close it; the page's own context lies outside.
  SheetProbe(std::function<void(tk::BuildContext*)> report, tk::ViewPtr child) : report(std::move(report)), child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::function<void(tk::BuildContext*)> report;
  tk::ViewPtr child;
};
class SheetProbeState : public tk::State<SheetProbe> {
 public:
  void initState() override { view().report(&context()); }
  // The null report makes closeSheet() a no-op once the sheet's content has been unmounted.
  void dispose() override { view().report(nullptr); }
  tk::ViewPtr build(tk::BuildContext&) override { return view().child; }
};
std::unique_ptr<tk::StateBase> SheetProbe::createState() const { return std::make_unique<SheetProbeState>(); }

// The page state owns the row model, feeds, selections and scroll controllers, and hands raw
// pointers to them to the views it builds. The filters are the exception: they are shared, so an
// open form can keep them longer.
class RequestsViewState final : public widgets::ActivePollingState<RequestsView> {
 public:
  void initState() override;
  void didChangeDependencies() override {
    ActivePollingState::didChangeDependencies();
    hold_.didChangeDependencies(context());
  }
  void dispose() override;
  tk::ViewPtr build(tk::BuildContext& ctx) override;

 protected:
  // Leaves the base's liveness test unused: pollOnce() makes its own from alive_, which dispose()
  // clears.
  rt::Future<void> poll(std::function<bool()>) override { return rt::toFuture(pollOnce()); }
  rt::Millis pollInterval() const override { return RequestsView::kPollMs; }

 private:
  // Reads members, so it may be called only while the object exists. Code resuming after an await,
  // or called back later, must use mountedTest() or lock a weak copy of alive_ first.
  bool alive() const { return *alive_ && mounted(); }
  // The returned test holds no `this`. The page has the one strong reference to the flag, so the
  // lock fails once the page is destroyed and the value is false once it is disposed; either way
  // the answer is false.
  std::function<bool()> mountedTest() const {
    return [alive = std::weak_ptr<bool>(alive_)] { auto a = alive.lock(); return a && *a; };
  }
  const AppLocalizations& l10n() { return *tk::Localizations::of<AppLocalizations>(context()); }
  ConnectionLog log() const { return c_->read(requestsProvider); }
  QList<DnsQuery> dnsList() const { return c_->read(dnsQueriesProvider).list(); }
  QString detailTitle() { return l10n().details(l10n().connection()); }

  QCoro::Task<void> pollOnce();
  QCoro::Task<void> readConnections(bool refresh = false);
  QCoro::Task<void> readHttp();
  void follow() { rows_->follow(log()); }
  // Following is switched on before the current list is handed over, so that the feed takes it as
  // a following feed and not as a frozen one.
  void followDns() {
    dnsFeed_.setFollowing(true);
    setDnsQueries(dnsList());
  }
  void scheduleRefresh();
  void setDnsQueries(const QList<DnsQuery>& list);
  void setSegment(RequestsSegment s);
  void search(const QString& text);
  void searchShown();
  void showWhere();
  void offerCounts();
  void offerDns();
  void offerHttp();
  void dropGone();
  void select(const TrackerInfo& info);
  void selectDns(const DnsQuery& q);
  void selectHttp(const MitmExchangeSummary& s);
  void showSelected();
  void openSheet();
  void closeSheet();
  void settleDetail();
  void openConnection(const QString& id);
  rt::Future<void> closeConnection(const TrackerInfo& info);
  QCoro::Task<void> closeWith(std::function<QCoro::Task<void>()> op);
  QCoro::Task<void> closeActiveConnections();
  QCoro::Task<void> clearDnsCache();
  void hideHost(const TrackerInfo& info);
  void onlyApp(const TrackerInfo& info);
  bool hasSelection(RequestsSegment s) const;
  void clearSelection(RequestsSegment s);

  tk::ScrollController* controllerFor(RequestsSegment s);
  tk::ViewPtr segmentContent(RequestsSegment s);
  tk::ViewPtr connectionsContent();
  tk::ViewPtr segmentStack();
  tk::ViewPtr header();
  features::TrackerMenuActions& menuActions();
  std::vector<tessel::PopupMenuItemPtr> menuItems();
  tk::ViewPtr layout(tk::BuildContext& ctx, double width);

  sc::Container* c_ = nullptr;
  std::unique_ptr<ConnectionRows> rows_;
  std::shared_ptr<Filters> filters_;
  features::SelectedTrackerId selectedConnection_{std::nullopt};
  SelectedDnsQuery selectedDns_{std::nullopt};
  SelectedExchangeId selectedHttp_{std::nullopt};
  ConnectionPoller poller_;
  features::DnsQueryFeed dnsFeed_;
  features::HttpRequestFeed httpFeed_;
  // Copies of the lists last offered to the filters. Holding a copy keeps Qt's shared buffer
  // referenced, so a later write to the feed's list detaches it, and an unchanged buffer then
  // means unchanged contents.
  QList<DnsQuery> lastDns_;
  QList<MitmExchangeSummary> lastHttp_;
  // The feed's epoch at the end of the last exchange read; readHttp() compares it to tell whether
  // ids still name the same exchanges.
  int httpGeneration_ = 0;
  // search_ is the text typed last, while applied_ is the text the connection rows were last
  // filtered with. They differ after typing in another segment, until connections is shown again.
  QString search_, applied_;
  RequestsSegment segment_ = RequestsSegment::connections;
  // Content is built once per segment and kept, so a segment left and entered again gets the same
  // view back.
  std::map<RequestsSegment, tk::ViewPtr> built_;
  // Each wrapper is stored with the "current" flag it was built for and is made again only when
  // that flag flips.
  std::map<RequestsSegment, std::pair<bool, tk::ViewPtr>> wrappers_;
  std::map<RequestsSegment, std::unique_ptr<tk::ScrollController>> ownedControllers_;
  // Segments whose records changed while they were hidden. setSegment() takes the mark off and
  // catches up on entry, so hidden lists cost no work per update.
  std::set<RequestsSegment> stale_;
  bool split_ = false;
  bool anyActive_ = false;
  // Set by the probe inside the sheet, and null while no sheet content is mounted. sheetOpen_
  // covers a longer span: from the request to show the sheet until its future settles, closing
  // included.
  tk::BuildContext* sheetCtx_ = nullptr;
  bool sheetOpen_ = false;
  std::optional<features::TrackerMenuActions> menuActions_;
  QString refreshTag_, dnsRefreshTag_;
  tessel::RouteMotionHold hold_;
  std::vector<sc::Subscription> subs_;
  std::vector<std::pair<tk::Listenable*, int>> tokens_;
  std::shared_ptr<features::ConditionDialogScope::Open> dialogs_ = std::make_shared<features::ConditionDialogScope::Open>();
  ui::AppBarSearchStatePtr searchState_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

void RequestsViewState::initState() {
  ActivePollingState::initState();
  c_ = tk::ProviderScope::containerOf(context());
  // The object's address makes the throttle tags unique per page: a page at 0x7f10 uses
  // "requests@7f10". With a shared tag, one page's dispose() would cancel another page's pending
  // refresh.
  const QString page = QString::number(quintptr(this), 16);
  refreshTag_ = QStringLiteral("requests@") + page;
  dnsRefreshTag_ = QStringLiteral("dnsQueries@") + page;
  rows_ = std::make_unique<ConnectionRows>();
  filters_ = std::make_shared<Filters>();
  // Remembers each token with its source so that dispose() can take every listener off. This
  // matters most for the connection filter, which can outlive the page.
  auto listen = [this](tk::Listenable* l, std::function<void()> f) { tokens_.emplace_back(l, l->addListener(std::move(f))); };
  // Both steps depend on the rows: the filter's counts come from them, and a selected record may
  // have been kept alive only by the rows holding it.
  listen(rows_.get(), [this] {
    offerCounts();
    dropGone();
  });
  listen(&dnsFeed_, [this] { offerDns(); });
  listen(&httpFeed_, [this] { offerHttp(); });
  // Needs filters_ to exist already, since a notification from the rows runs offerCounts(), which
  // reads the connection filter.
  follow();
  // The opening status is set before the filter is listened to, so setting it does not run
  // showWhere(); the explicit call two steps on applies it once.
  filters_->connection->setStatus(view().status);
  listen(filters_->connection.get(), [this] { showWhere(); });
  showWhere();
  // Must be settled before setDnsQueries() below, which either feeds the DNS list or marks it
  // stale depending on the current segment.
  segment_ = view().segment;
  const PatchClashConfig patch = c_->read(patchClashConfigProvider);
  if (segment_ == RequestsSegment::http && !showsHttp(patch)) segment_ = RequestsSegment::connections;
  anyActive_ = log().activeCount() > 0;
  auto searching = std::make_shared<ui::AppBarSearchState>();
  // The scaffold shares this search state, so the callback may be reached after the page is gone
  // and goes through the weak flag.
  searching->onSearch = [this, alive = std::weak_ptr<bool>(alive_)](const QString& text) {
    if (auto a = alive.lock(); a && *a) search(text);
  };
  searchState_ = searching;

  subs_.push_back(c_->listen(patchClashConfigProvider, [this](const std::optional<PatchClashConfig>& prev, const PatchClashConfig& next) {
    if (!alive()) return;
    if (!showsHttp(next) && segment_ == RequestsSegment::http) setSegment(RequestsSegment::connections);
    // Acts only on the change from capturing to not capturing. The selected exchange and the hover
    // are dropped then; other config changes leave both alone.
    if (prev && httpCapturing(*prev) && !httpCapturing(next)) {
      selectedHttp_.setValue(std::nullopt);
      httpFeed_.setHovered(false);
    }
  }));
  subs_.push_back(c_->listen(requestsProvider, [this](const std::optional<ConnectionLog>&, const ConnectionLog& next) {
    if (!alive()) return;
    // Runs at once, ahead of the throttled refresh. A record that left the log but is still held
    // by the rows survives this check, and the rows' own notification checks it again after they
    // catch up.
    dropGone();
    scheduleRefresh();
    const bool any = next.activeCount() > 0;
    // Rebuilds only when the count crosses zero, because the menu entry needs no more than that: 3
    // to 2 active connections changes nothing here, 1 to 0 takes the entry's action away.
    if (any != anyActive_) setState([&] { anyActive_ = any; });
  }));
  subs_.push_back(c_->listen(coreStatusProvider, [this](const std::optional<CoreStatus>& prev, const CoreStatus& next) {
    // Only leaving the connected state passes. An empty previous value compares unequal to
    // connected, so a first report without a predecessor returns here too.
    if (!alive() || prev != CoreStatus::connected || next == CoreStatus::connected) return;
    httpFeed_.reset();
    selectedHttp_.setValue(std::nullopt);
  }));
  setDnsQueries(dnsList());
  // Ignores the list it is given and reads the provider again when the throttled work finally
  // runs, so that the newest queries are shown and not those of the moment the throttle was armed.
  subs_.push_back(c_->listen(dnsQueriesProvider, [this](const std::optional<FixedList<DnsQuery>>&, const FixedList<DnsQuery>&) {
    std::weak_ptr<bool> alive = alive_;
    rt::throttler().call(dnsRefreshTag_, rt::ScheduledFn([this, alive] {
      auto a = alive.lock();
      if (!a || !*a || !mounted()) return;
      hold_.updateWhenRouteSettled([this, alive] {
        if (auto b = alive.lock(); b && *b) setDnsQueries(dnsList());
      });
    }), rt::Millis(RequestsView::kThrottleMs));
  }));
}

void RequestsViewState::dispose() {
  *alive_ = false;
  // The condition forms borrow the filters: close them first; they keep the filters until gone.
  dialogs_->closeAll();
  // The teardown runs from the outside in: pending work, provider subscriptions and listeners go
  // before the objects they call into are disposed, so no notification can reach a half-torn page.
  rt::throttler().cancel(refreshTag_);
  rt::throttler().cancel(dnsRefreshTag_);
  subs_.clear();
  for (auto& [l, token] : tokens_) l->removeListener(token);
  tokens_.clear();
  for (auto& [s, controller] : ownedControllers_) {
    // Copied on purpose, since detach() changes the controller's own list while the loop walks
    // over it. The positions are let go before the controllers are destroyed below.
    const auto positions = controller->positions();
    for (tk::ScrollPosition* p : positions) controller->detach(p);
  }
  ownedControllers_.clear();
  rows_->dispose();
  dnsFeed_.dispose();
  httpFeed_.dispose();
  selectedConnection_.dispose();
  selectedDns_.dispose();
  selectedHttp_.dispose();
  // Gives up only the page's share. The filters are disposed here if no form holds them, otherwise
  // when the last form lets go.
  filters_.reset();
  hold_.dispose();
  ActivePollingState::dispose();
}

// ---- reads ----

QCoro::Task<void> RequestsViewState::pollOnce() {
  // The page may be gone when the read ends: ask through the weak test, never through `this`.
  auto alive = mountedTest();
  // Connections are read on every poll, whichever segment is showing, because the log also drives
  // the active count and the menu.
  auto reading = readConnections();
  co_await std::move(reading);
  // The order of the two tests matters: segment_ is a member and may be read only after alive()
  // has said that the page still exists.
  if (!alive() || segment_ != RequestsSegment::http) co_return;
  auto http = readHttp();
  co_await std::move(http);
}

QCoro::Task<void> RequestsViewState::readConnections(bool refresh) {
  // The poller gets the weak test as well, so it can notice during its own waits that the page has
  // gone.
  auto reading = poller_.read(*c_, mountedTest(), refresh);
  co_await std::move(reading);
}

QCoro::Task<void> RequestsViewState::readHttp() {
  // With the core not connected or capture off there is nothing to ask for, and the feed and
  // selection stay as they are; the status and config listeners do the clearing.
  if (c_->read(coreStatusProvider) != CoreStatus::connected || !httpCapturing(c_->read(patchClashConfigProvider))) co_return;
  auto alive = mountedTest();
  sc::Container* c = c_;
  // Captures the container and not the page, and looks the handler up on each call, so a feed that
  // asks for several pages of exchanges uses the current handler each time.
  features::MitmQuery query = [c](std::optional<int64_t> before, std::optional<int64_t> since, int64_t limit) {
    return c->read(core::coreHandlerProvider)->handler().queryMitmExchanges(before, since, limit);
  };
  try {
    auto reading = httpFeed_.read(std::move(query));
    // A failure is logged and goes no further. The code below still runs and checks the selection
    // against what the feed holds.
    co_await std::move(reading);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    commonPrint().log(QStringLiteral("queryMitmExchanges error: ") + core::failureText(error), core::coreFailureLogLevel(error));
  }
  if (!alive()) co_return;
  // Counted by forgets, a restarted core's too: its ids start over and may name other exchanges.
  const int generation = httpFeed_.epoch();
  if (const auto id = selectedHttp_.value()) {
    // The selection survives only if the epoch is unchanged and its id is still listed. With
    // exchange 7 selected, an epoch going from 0 to 1 clears it even if the new list has a 7,
    // since that may be another exchange.
    bool keep = generation == httpGeneration_;
    if (keep) {
      keep = false;
      for (const auto& s : httpFeed_.items()) keep = keep || s.id == *id;
    }
    if (!keep) selectedHttp_.setValue(std::nullopt);
  }
  httpGeneration_ = generation;
}

void RequestsViewState::scheduleRefresh() {
  std::weak_ptr<bool> alive = alive_;
  // Bursts of log changes share one tag and so collapse into fewer refreshes. The page is tested
  // twice, here and inside the hold, because it can go away during the throttle wait or while a
  // route is still moving.
  rt::throttler().call(refreshTag_, rt::ScheduledFn([this, alive] {
    auto a = alive.lock();
    if (!a || !*a || !mounted()) return;
    hold_.updateWhenRouteSettled([this, alive] {
      auto b = alive.lock();
      if (!b || !*b) return;
      // The segment and the log are read at this late moment, not when the refresh was asked for,
      // so a switch made in between decides correctly between updating and marking stale.
      if (segment_ == RequestsSegment::connections) rows_->update(log());
      else stale_.insert(RequestsSegment::connections);
    });
  }), rt::Millis(RequestsView::kThrottleMs));
}

void RequestsViewState::setDnsQueries(const QList<DnsQuery>& list) {
  // Only the showing segment is fed. If DNS is hidden the list is dropped, which is harmless
  // because setSegment() reads the provider again when it finds the mark.
  if (segment_ == RequestsSegment::dns) dnsFeed_.offer(list);
  else stale_.insert(RequestsSegment::dns);
}

// ---- segments and search ----

void RequestsViewState::setSegment(RequestsSegment s) {
  if (s == segment_) return;
  // The segment changes first, since searchShown() and setDnsQueries() both act on the current
  // one; with the old value the DNS queries would only be marked stale again.
  setState([&] { segment_ = s; });
  searchShown();
  const bool wasStale = stale_.erase(s) > 0;
  // Catches up only if updates were skipped while hidden. A return without changes leaves the
  // rows, and a reader's place in them, untouched.
  if (s == RequestsSegment::connections && wasStale) rows_->catchUp(log());
  if (s == RequestsSegment::dns && wasStale) setDnsQueries(dnsList());
  // Reads at once instead of waiting for the next poll, as polls skip the exchanges while another
  // segment is showing.
  if (s == RequestsSegment::http) rt::spawn(readHttp(), QStringLiteral("http read"));
}

void RequestsViewState::search(const QString& text) {
  search_ = text;
  searchShown();
  // The empty and narrowed states of the shown list follow the text.
  setState([] {});
}

void RequestsViewState::searchShown() {
  switch (segment_) {
    case RequestsSegment::dns: dnsFeed_.search(search_); break;
    case RequestsSegment::http: httpFeed_.search(search_); break;
    case RequestsSegment::connections:
      // Rebuilding the connection rows is skipped when they already match the text, for instance
      // when moving to DNS and back without typing.
      if (search_ != applied_) showWhere();
      break;
  }
}

void RequestsViewState::showWhere() {
  // Recorded on every path here, including filter changes made with no new text, so applied_ is
  // the text the rows were really filtered with.
  applied_ = search_;
  std::optional<RecordTest<TrackerInfo>> query = trackerInfoQueryMatcher(search_);
  std::optional<RecordTest<TrackerInfo>> shows = filters_->connection->shows();
  RecordTest<TrackerInfo> test;
  // A record must pass both the search and the filter when both are present. With just one, that
  // one decides; with neither, the default-made test is passed on and narrows nothing.
  if (query && shows) test = [q = *query, s = *shows](const TrackerInfo& t) { return q(t) && s(t); };
  else if (query) test = *query;
  else if (shows) test = *shows;
  ConnectionRows::RepeatKeyOf repeatKey;
  // Left empty unless the filter merges repeats, and then rows are grouped by the key this
  // function gives.
  if (features::mergesRepeats(*filters_->connection)) repeatKey = &features::trackerRepeatKeyOf;
  rows_->showWhere(std::move(test), std::move(repeatKey));
}

void RequestsViewState::offerCounts() {
  ConnectionRows* rows = rows_.get();
  // Counts are handed over ready, but the held records go as a function, so they are fetched only
  // if the filter asks. It borrows the rows, which the page disposes only after its listeners are
  // gone.
  filters_->connection->offerCounts(rows->counts(), [rows] { return rows->held(); });
}

void RequestsViewState::offerDns() {
  const QList<DnsQuery>& items = dnsFeed_.items();
  // The feed also notifies for reasons other than new records. The same buffer with the same size
  // means the list did not change, so the filter is not offered it again.
  if (!items.isSharedWith(lastDns_) || items.size() != lastDns_.size()) {
    lastDns_ = items;
    filters_->dns->offer(items);
  }
  // Checked on every notification, outside the test above, and by value: a query equal to the
  // selected one keeps the selection.
  if (const auto q = selectedDns_.value(); q && !items.contains(*q)) selectedDns_.setValue(std::nullopt);
}

void RequestsViewState::offerHttp() {
  const QList<MitmExchangeSummary>& items = httpFeed_.items();
  if (items.isSharedWith(lastHttp_) && items.size() == lastHttp_.size()) return;
  lastHttp_ = items;
  filters_->http->offer(items);
}

void RequestsViewState::dropGone() {
  const auto id = selectedConnection_.value();
  if (!id) return;
  // A selection is gone only when neither the log nor the rows know it. Rows frozen for reading
  // can still show a connection the log has already dropped, and its detail must stay open.
  if (log()[*id] || rows_->heldInfoOf(*id)) return;
  // The selection is cleared before the sheet closes; closing does nothing if no sheet is up, as
  // in the split layout.
  selectedConnection_.setValue(std::nullopt);
  closeSheet();
}

// ---- selection and the sheet ----

bool RequestsViewState::hasSelection(RequestsSegment s) const {
  switch (s) {
    case RequestsSegment::connections: return selectedConnection_.value().has_value();
    case RequestsSegment::dns: return selectedDns_.value().has_value();
    case RequestsSegment::http: return selectedHttp_.value().has_value();
  }
  return false;
}

void RequestsViewState::clearSelection(RequestsSegment s) {
  switch (s) {
    case RequestsSegment::connections: selectedConnection_.setValue(std::nullopt); break;
    case RequestsSegment::dns: selectedDns_.setValue(std::nullopt); break;
    case RequestsSegment::http: selectedHttp_.setValue(std::nullopt); break;
  }
}

void RequestsViewState::select(const TrackerInfo& info) {
  // With the pane in view, picking the selected row again unselects it. Without the pane the same
  // pick falls through and opens the sheet again.
  if (split_ && selectedConnection_.value() == info.id) {
    selectedConnection_.setValue(std::nullopt);
    return;
  }
  selectedConnection_.setValue(info.id);
  showSelected();
}

void RequestsViewState::selectDns(const DnsQuery& q) {
  // On mobile the detail is shown directly and selectedDns_ stays empty, so nothing is left for
  // settleDetail() to move.
  if (tessel::ViewScope::isMobileOf(context(), false)) {
    features::showDnsQueryDetail(context(), q);
    return;
  }
  if (split_ && selectedDns_.value() == q) {
    selectedDns_.setValue(std::nullopt);
    return;
  }
  selectedDns_.setValue(q);
  showSelected();
}

void RequestsViewState::selectHttp(const MitmExchangeSummary& s) {
  // Only the id goes into the sheet's builder, so the sheet does not depend on the summary
  // reference, which is valid just for this call.
  const int64_t id = s.id;
  if (tessel::ViewScope::isMobileOf(context(), false)) {
    ui::showNestedSheet(context(), [id](tk::BuildContext&) -> tk::ViewPtr { return features::mitmExchangeSheet(id); });
    return;
  }
  if (split_ && selectedHttp_.value() == id) {
    selectedHttp_.setValue(std::nullopt);
    return;
  }
  selectedHttp_.setValue(id);
  showSelected();
}

void RequestsViewState::showSelected() {
  // In the split layout the pane shows the selection by itself. While a sheet is up a second one
  // is not stacked on it.
  if (!split_ && !sheetOpen_) openSheet();
}

void RequestsViewState::openSheet() {
  // The segment, query and exchange are fixed when the sheet opens, since its builder may run
  // again after the page has moved on. A connection instead goes in as a pointer to the selection
  // and the rows.
  const RequestsSegment segment = segment_;
  const std::optional<DnsQuery> dns = selectedDns_.value();
  const std::optional<int64_t> exchange = selectedHttp_.value();
  const QString title = detailTitle();
  std::weak_ptr<bool> alive = alive_;
  auto report = [this, alive](tk::BuildContext* ctx) {
    if (auto a = alive.lock(); a && *a) sheetCtx_ = ctx;
  };
  ConnectionRows* rows = rows_.get();
  features::SelectedTrackerId* selected = &selectedConnection_;
  features::TrackerMenuActions actions = menuActions();
  // Set before the sheet is asked for, so a selection made while it is still opening cannot open a
  // second one.
  sheetOpen_ = true;
  auto shown = ui::showNestedSheet(context(), [=](tk::BuildContext&) -> tk::ViewPtr {
    tk::ViewPtr content;
    if (segment == RequestsSegment::dns && dns) content = tk::mk<features::DnsQueryDetailSheet>(*dns);
    else if (segment == RequestsSegment::http && exchange) content = features::mitmExchangeSheet(*exchange);
    else
      content = tk::mk<features::TrackerMenuScope>(
          actions, tk::mk<widgets::TrackerClock>(tk::mk<features::TrackerInfoDetailSheet>(selected, rows, title)));
    return tk::mk<SheetProbe>(report, content);
  });
  shown.onSettled([this, alive] {
    auto a = alive.lock();
    if (!a || !*a) return;
    sheetOpen_ = false;
    sheetCtx_ = nullptr;
    // When the window has become wide, settleDetail() closed the sheet to hand over to the pane,
    // so the selection must stay. In the narrow layout the end of the sheet is the end of the
    // selection.
    if (!mounted() || split_) return;
    for (RequestsSegment s : kSegments) clearSelection(s);
  });
}

void RequestsViewState::closeSheet() {
  tk::BuildContext* ctx = sheetCtx_;
  // The flags are not touched here; they are reset when the sheet's future settles, after the
  // close has run its course.
  if (!ctx || !ctx->mounted()) return;
  if (const auto* sheet = tessel::SheetProvider::of(*ctx); sheet && sheet->close) sheet->close();
}

void RequestsViewState::settleDetail() {
  if (!alive()) return;
  // Growing wide closes the sheet and keeps the selections for the pane. Growing narrow keeps only
  // the showing segment's selection and opens it in a sheet: with a connection and a query both
  // selected on DNS, the connection is cleared and the query shown.
  if (split_) {
    closeSheet();
    return;
  }
  for (RequestsSegment s : kSegments)
    if (s != segment_) clearSelection(s);
  if (hasSelection(segment_) && !sheetOpen_) openSheet();
}

// Called from the detail pane. The switch comes first, so the list is on connections, caught up if
// it was stale, before the selection points into it.
void RequestsViewState::openConnection(const QString& id) {
  setSegment(RequestsSegment::connections);
  selectedConnection_.setValue(id);
}

// ---- actions ----

features::TrackerMenuActions& RequestsViewState::menuActions() {
  // Made once and reused, as the scope in every layout and the sheet take the same set of actions.
  // Each tests the flag, since a menu or sheet can call it after the page has gone.
  if (!menuActions_) {
    std::weak_ptr<bool> alive = alive_;
    auto live = [alive] { auto a = alive.lock(); return a && *a; };
    features::TrackerMenuActions a;
    a.onCloseConnection = [this, live](const TrackerInfo& info) -> rt::Future<void> {
      if (!live()) {
        // The caller is owed a future, so a closed page answers with one that is already complete
        // instead of one that never ends.
        rt::Completer<void> done;
        done.complete();
        return done.future();
      }
      return closeConnection(info);
    };
    a.onOnlyApp = [this, live](const TrackerInfo& info) { if (live()) onlyApp(info); };
    a.onHideHost = [this, live](const TrackerInfo& info) { if (live()) hideHost(info); };
    menuActions_ = std::move(a);
  }
  return *menuActions_;
}

rt::Future<void> RequestsViewState::closeConnection(const TrackerInfo& info) {
  sc::Container* c = c_;
  const QString id = info.id;
  // Takes the container and a copy of the id and no `this`, so the request can finish even if the
  // page or the record goes away meanwhile.
  std::function<QCoro::Task<void>()> op = [c, id]() -> QCoro::Task<void> {
    auto closing = c->read(core::coreHandlerProvider)->handler().closeConnection(id);
    co_await std::move(closing);
  };
  return rt::toFuture(closeWith(std::move(op)));
}

QCoro::Task<void> RequestsViewState::closeWith(std::function<QCoro::Task<void>()> op) {
  auto alive = mountedTest();
  GlobalState* global = c_->read(globalStateProvider);
  RunOptions options;
  options.title = QStringLiteral("close connections");
  auto running = global->safeRunVoid(std::move(op), std::move(options));
  co_await std::move(running);
  // The operation itself is not stopped when the page goes; only the reading and refresh after it
  // are skipped, because they need the page.
  if (!alive()) co_return;
  // Reads with the refresh flag set instead of waiting for the next poll, then schedules the rows
  // so the closed connections show soon.
  auto reading = readConnections(true);
  co_await std::move(reading);
  if (!alive()) co_return;
  scheduleRefresh();
}

QCoro::Task<void> RequestsViewState::closeActiveConnections() {
  // Counted before asking, for the tip's text. With none active no question is asked, which also
  // covers connections that ended after the menu was opened.
  const int count = log().activeCount();
  if (count == 0) co_return;
  auto alive = mountedTest();
  const AppLocalizations& l = l10n();
  std::optional<bool> answer;
  if (widgets::Dialogs* dialogs = widgets::dialogsOf(*c_)) {
    widgets::MessageOptions options;
    options.title = l.closeActiveConnections();
    options.confirmText = l.close();
    options.destructive = true;
    auto asking = dialogs->showMessage(l.closeActiveConnectionsTip(count), std::move(options));
    answer = co_await std::move(asking);
  } else {
    auto asking = c_->read(appDialogsProvider)->askConfirm(l.closeActiveConnections(), l.closeActiveConnectionsTip(count));
    answer = co_await std::move(asking);
  }
  // An unanswered dialog gives no value, which compares unequal to true, so dismissing counts as a
  // refusal. The page is tested as well because the dialog may have stayed up longer than it.
  if (answer != true || !alive()) co_return;
  sc::Container* c = c_;
  std::function<QCoro::Task<void>()> op = [c]() -> QCoro::Task<void> {
    auto closing = c->read(core::coreHandlerProvider)->handler().closeConnections();
    co_await std::move(closing);
  };
  auto closing = closeWith(std::move(op));
  co_await std::move(closing);
}

QCoro::Task<void> RequestsViewState::clearDnsCache() {
  auto alive = mountedTest();
  sc::Container* c = c_;
  bool ok = true;
  try {
    auto clearing = c->read(core::coreHandlerProvider)->handler().clearDnsCache();
    co_await std::move(clearing);
  } catch (...) {
    ok = false;
    const std::exception_ptr error = std::current_exception();
    commonPrint().log(QStringLiteral("clearDnsCache error: ") + core::failureText(error), core::coreFailureLogLevel(error));
  }
  // A failure is logged above in any case, but the banner needs texts from the page's context, so
  // it is shown only while the page is there.
  if (!alive()) co_return;
  const AppLocalizations& l = l10n();
  c->read(appDialogsProvider)->showBanner(ok ? l.dnsCacheCleared() : l.clearDnsCacheFailed(),
                                          ok ? BannerLevel::success : BannerLevel::error);
}

void RequestsViewState::hideHost(const TrackerInfo& info) {
  // A record with an empty host uses its title instead, so the condition never gets an empty host
  // from here unless the title is empty too.
  const QString host = info.metadata.host.isEmpty() ? TrackerInfoExt::title(info) : info.metadata.host;
  filters_->connection->addCondition(ConnectionFilters::Condition(ConnectionField::host, host, true));
}

void RequestsViewState::onlyApp(const TrackerInfo& info) { filters_->connection->only(info.metadata.process); }

// ---- views ----

tk::ScrollController* RequestsViewState::controllerFor(RequestsSegment s) {
  // The caller's controller goes to the segment the page was opened on and to no other, as one
  // controller must not drive two lists kept in the stack. The page does not own it, and dispose()
  // leaves it alone.
  if (view().controller && s == view().segment) return view().controller;
  auto& owned = ownedControllers_[s];
  // The lookup above leaves an empty slot on first use, which is filled here; later calls get the
  // same controller, so the scroll place is kept.
  if (!owned) owned = tessel::sheetScrollController(context());
  return owned.get();
}

tk::ViewPtr RequestsViewState::connectionsContent() {
  ConnectionRows* rows = rows_.get();
  ConnectionFilters* filter = filters_->connection.get();
  tk::ScrollController* scroll = controllerFor(RequestsSegment::connections);
  std::weak_ptr<bool> alive = alive_;
  auto list = [this, rows, filter, scroll, alive](tk::BuildContext& ctx, const tk::ViewPtr&) -> tk::ViewPtr {
    const AppLocalizations& l = *tk::Localizations::of<AppLocalizations>(ctx);
    features::FeedViewConfig config;
    config.isEmpty = rows->shownCount() == 0;
    // Uses the applied text and not the typed one, so the empty state explains the rows as they
    // were really filtered.
    config.narrowed = !SearchQuery(applied_).isEmpty() || filter->narrowsPastStatus();
    auto empty = tk::mk<tessel::NullStatus>(widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::connections));
    empty->label = features::ConnectionStatusExt::emptyLabel(l, filter->status());
    config.emptyStatus = empty;
    config.controller = scroll;
    config.timeAtFraction = [rows](double x) -> std::optional<QDateTime> {
      auto info = rows->atFraction(x);
      if (!info) return std::nullopt;
      return info->start;
    };
    config.following = rows->following();
    config.onLeaveEnd = [rows] { rows->setFollowing(false); };
    config.onFollow = [this, alive] {
      if (auto a = alive.lock(); a && *a) follow();
    };
    config.onHover = [rows](bool v) { rows->setHovered(v); };
    const QString title = l.details(l.connection());
    features::TrackerClose close = [this, alive](const TrackerInfo& info) -> rt::Future<void> {
      auto a = alive.lock();
      if (!a || !*a) {
        rt::Completer<void> done;
        done.complete();
        return done.future();
      }
      return closeConnection(info);
    };
    auto item = [rows, close, title](tk::BuildContext&, const QString& id) -> tk::ViewPtr {
      // Keyed by connection id, so a row keeps its own state when new records push it down the
      // list.
      return tk::keyed(tk::valueKey(id), tk::mk<features::TrackerInfoRow>(rows, id, close, title));
    };
    // An aliasing pointer with an empty owner: it points at the rows but shares no ownership and
    // never deletes them. The page's unique_ptr must therefore stay alive as long as the feed view
    // uses it.
    std::shared_ptr<const features::MinuteRows<QString>> source(std::shared_ptr<void>(), rows);
    auto feed = tk::mk<features::RecordFeedView<QString>>(source, item, std::move(config));
    return tk::mk<features::TrackerRepeats>(rows->repeats(), feed);
  };
  // Two nested listeners: the outer one rebuilds on filter changes, which alter the empty label
  // and the narrowed state even when the rows do not notify, and the inner one on row changes.
  auto perRows = tk::mk<tk::ListenableBuilder>(filter, [rows, list](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
    return tk::mk<tk::ListenableBuilder>(rows, list);
  });
  auto scope = tk::mk<tessel::RecordFilterScope<RecordFilter>>([filter](const RecordFilter& f) { filter->add(f); }, perRows);
  return tk::mk<widgets::TrackerClock>(scope);
}

tk::ViewPtr RequestsViewState::segmentContent(RequestsSegment s) {
  // A reference into the map, so filling it below stores the content. What is captured here stays
  // for the page's life, which is why the callbacks read members through the page instead of
  // copying values.
  auto& built = built_[s];
  if (built) return built;
  std::weak_ptr<bool> alive = alive_;
  switch (s) {
    case RequestsSegment::connections: built = connectionsContent(); break;
    case RequestsSegment::dns:
      built = tk::mk<DnsQueryList>(
          &dnsFeed_, filters_->dns.get(), controllerFor(s), &selectedDns_,
          [this, alive](const DnsQuery& q) { if (auto a = alive.lock(); a && *a) selectDns(q); },
          [this, alive] { if (auto a = alive.lock(); a && *a) followDns(); });
      break;
    case RequestsSegment::http: {
      // Designed in, switched off (showsHttp answers false): the list the segment shows, with the
      // hint while no host is set up; any enabled module keeps the last list seen while reloading.
      auto lastModules = std::make_shared<QList<MitmModule>>();
      built = tk::mk<tk::Consumer>([this, alive, lastModules](tk::BuildContext&, tk::WatchRef& ref) -> tk::ViewPtr {
        if (auto list = ref.watch(mitmModulesProvider).valueOrNone()) *lastModules = *list;
        const bool anyEnabled =
            std::any_of(lastModules->begin(), lastModules->end(), [](const MitmModule& m) { return m.enabled; });
        std::optional<QString> hint;
        if (httpCaptureHasNoHost(ref.watch(patchClashConfigProvider).mitm, anyEnabled)) hint = l10n().httpCaptureNoHosts();
        return tk::mk<HttpRequestList>(
            &httpFeed_, filters_->http.get(), controllerFor(RequestsSegment::http), &selectedHttp_,
            [this, alive](const MitmExchangeSummary& s) { if (auto a = alive.lock(); a && *a) selectHttp(s); }, hint);
      });
      break;
    }
  }
  return built;
}

tk::ViewPtr RequestsViewState::segmentStack() {
  tk::Views children;
  for (RequestsSegment s : kSegments) {
    const bool current = s == segment_;
    // A segment not yet visited is neither built nor stacked; once visited it stays in the stack,
    // hidden, with its scroll place.
    if (!current && !built_.count(s)) continue;
    auto& wrapper = wrappers_[s];
    if (!wrapper.second || wrapper.first != current) {
      // On a layer of its own: a batch's rows and the scrollbar that follows the list's length
      // repaint the segment, not the page around it (which a whole-window raster would redraw).
      tk::ViewPtr content = tk::mk<tk::RepaintBoundary>(segmentContent(s));
      // A hidden segment is not painted, its tickers stand still and it cannot take the focus, yet
      // its state is kept.
      tk::ViewPtr w = tk::mk<tk::Offstage>(!current, tk::mk<tk::TickerMode>(current, tk::mk<tk::ExcludeFocus>(content, !current)));
      // The key ties each child to its segment and not its index. A page opened on DNS has one
      // child; going to connections puts a new one before it, and DNS keeps its state at index 1.
      wrapper = {current, tk::keyed(tk::valueKey(int(s)), tk::PositionedFill(w))};
    }
    children.push_back(wrapper.second);
  }
  auto stack = tk::mk<tk::Stack>(children);
  stack->fit = tk::StackFit::expand;
  return stack;
}

tk::ViewPtr RequestsViewState::header() {
  const AppLocalizations& l = l10n();
  std::vector<std::pair<RequestsSegment, QString>> entries{{RequestsSegment::connections, l.connections()}};
  if (showsHttp(c_->read(patchClashConfigProvider))) entries.emplace_back(RequestsSegment::http, QStringLiteral("HTTP"));
  entries.emplace_back(RequestsSegment::dns, QStringLiteral("DNS"));
  std::weak_ptr<bool> alive = alive_;
  auto bar = tk::mk<tessel::ConnectedButtonBar<RequestsSegment>>(entries, segment_, [this, alive](const RequestsSegment& s) {
    if (auto a = alive.lock(); a && *a) setSegment(s);
  });
  tk::ViewPtr filterRow;
  // Only the showing segment's filter row is made. All three filters live on in filters_, so their
  // conditions survive a switch.
  switch (segment_) {
    case RequestsSegment::connections:
      filterRow = tk::mk<features::ConditionFilterRow<TrackerInfo, ConnectionStatus, ConnectionField>>(filters_->connection.get());
      break;
    case RequestsSegment::dns:
      filterRow = tk::mk<features::ConditionFilterRow<DnsQuery, DnsStatus, DnsField>>(filters_->dns.get());
      break;
    case RequestsSegment::http:
      filterRow = tk::mk<features::ConditionFilterRow<MitmExchangeSummary, HttpRequestStatus, HttpField>>(filters_->http.get());
      break;
  }
  auto column = tk::mk<tk::Column>(tk::Views{bar, tk::mk<tk::SizedBox>(0, 12), filterRow});
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  const double page = tessel::BuildContextExtension::listInsets(context()).page;
  return tk::mk<tk::Padding>(tk::EdgeInsets::only(page, 4, page, 4), column);
}

std::vector<tessel::PopupMenuItemPtr> RequestsViewState::menuItems() {
  const AppLocalizations& l = l10n();
  std::vector<tessel::PopupMenuItemPtr> items;
  const PatchClashConfig patch = c_->read(patchClashConfigProvider);
  if (offersCapture(patch)) items = httpCaptureMenuItems(*c_, l, patch.mitm);
  std::weak_ptr<bool> alive = alive_;
  auto own = std::make_shared<tessel::PopupMenuItem>();
  if (segment_ == RequestsSegment::connections) {
    own->label = l.closeActiveConnections();
    own->destructive = true;
    // Without active connections the entry stays in the menu with no action set.
    if (anyActive_)
      own->onTap = [this, alive] {
        if (auto a = alive.lock(); a && *a) rt::spawn(closeActiveConnections(), QStringLiteral("close active connections"));
      };
  } else if (segment_ == RequestsSegment::dns) {
    own->label = l.clearDnsCache();
    own->onTap = [this, alive] {
      if (auto a = alive.lock(); a && *a) rt::spawn(clearDnsCache(), QStringLiteral("clear dns cache"));
    };
  } else {
    // The HTTP segment has no entry of its own and returns just the capture items, if there are
    // any.
    return items;
  }
  // The break is needed only when capture items stand above this entry.
  if (!items.empty()) own->section = tessel::PopupMenuSection{};
  items.push_back(own);
  return items;
}

tk::ViewPtr RequestsViewState::layout(tk::BuildContext& ctx, double width) {
  const bool mobile = tessel::ViewScope::isMobileOf(ctx);
  // A mobile layout never splits, however wide it is. Elsewhere the limit itself counts as wide.
  const bool split = !mobile && width >= RequestsView::kSplitMinWidth;
  if (split != split_) {
    split_ = split;
    std::weak_ptr<bool> alive = alive_;
    // This runs while the views are being built, when a route must not be opened or closed and
    // selections must not notify. split_ changes now, so this frame has the right layout, and the
    // sheet is settled after it.
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (auto a = alive.lock(); a && *a) settleDetail();
    }, true);
  }
  std::weak_ptr<bool> alive = alive_;
  tk::ViewPtr stack = segmentStack();
  stack = tk::mk<features::TrackerMenuScope>(menuActions(), stack);
  // select() is reached only through this scope, so the shared connection selection is not driven
  // by row taps on mobile.
  if (!mobile)
    stack = tk::mk<features::TrackerSelection>(&selectedConnection_, tk::Fn<void(const TrackerInfo&)>([this, alive](const TrackerInfo& info) {
      if (auto a = alive.lock(); a && *a) select(info);
    }), stack);
  std::shared_ptr<ui::Scaffold> scaffold;
  // The header stands above the lists, which start right under it.
  namespace Ctx = tessel::BuildContextExtension;
  const double top = Ctx::contentTopPadding(ctx);
  // The header takes the whole top inset here and the lists below are told it is zero; otherwise
  // the space would be counted twice.
  auto column = tk::mk<tk::Column>(tk::Views{tk::mk<tk::Padding>(tk::EdgeInsets::only(0, top, 0, 0), header()),
                                             tk::Expanded(tk::mk<tessel::TopInsetScope>(std::optional<double>(0), stack))});
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  if (!split) {
    scaffold = tk::mk<ui::Scaffold>(column);
  } else {
    // The pane gets the live selections of all segments by pointer, so it needs no sheet and can
    // lead from a record to its connection through openConnection().
    auto pane = tk::mk<RequestsDetailPane>(segment_, &selectedConnection_, rows_.get(), &selectedDns_, &selectedHttp_,
                                           detailTitle(), [this, alive](const QString& id) {
                                             if (auto a = alive.lock(); a && *a) openConnection(id);
                                           });
    auto row = tk::mk<tk::Row>(tk::Views{tk::mk<tk::SizedBox>(RequestsView::kListWidth, -1, column), tk::Expanded(pane)});
    row->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    scaffold = tk::mk<ui::Scaffold>(row);
  }
  scaffold->title = pageLabelTitle(PageLabel::requests);
  scaffold->searchState = searchState_;
  scaffold->menuItems = menuItems();
  return scaffold;
}

tk::ViewPtr RequestsViewState::build(tk::BuildContext&) {
  // The dialogs the filter rows open hold the filters until they are gone.
  std::shared_ptr<const void> keep = filters_;
  std::weak_ptr<bool> alive = alive_;
  auto body = tk::mk<tk::LayoutBuilder>(tk::LayoutBuilder::BuilderFn([this, alive](tk::BuildContext& ctx, const tk::BoxConstraints& c) -> tk::ViewPtr {
    // The builder runs at layout time, which can come after build() has returned, so it makes its
    // own test and draws nothing for a page that has been disposed.
    if (auto a = alive.lock(); !a || !*a) return tk::SizedBox::shrink();
    return layout(ctx, c.maxWidth);
  }));
  return tk::mk<features::ConditionDialogScope>(dialogs_, keep, body);
}

}  // namespace

std::unique_ptr<tk::StateBase> RequestsView::createState() const { return std::make_unique<RequestsViewState>(); }

}  // namespace ks::views
