/*
 * Shows the log as a searchable, filterable list that can follow its newest end. Changes of
 * logsProvider are throttled, held while the route moves and then given to the list controller,
 * whose notification marks the shown lines stale so that the next build filters them again. The
 * filter controller is offered the same lines and keeps running counts, which spares a full
 * recount when lines only leave at the head and arrive at the end. Row views are cached by line.
 * Callbacks that may outlast the page check a shared alive flag, which dispose clears first,
 * before they touch the state.
 */
#include "verdane/views/connection/logs_view.h"

#include "platform/runtime/timing.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "tessel_ui/controls/floating_scrollbar.h"
#include "tessel_ui/controls/scroll.h"
#include "tessel_ui/controls/sheet_scroll.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/shell/route_motion.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "verdane/features/connection/record_feed_list.h"
#include "verdane/features/connection/record_filters.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/logs_state.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/connection/log_item.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

namespace ks::views {

namespace {

using tessel::GlyphVertex;

tessel::GlyphPtr lineGlyph(std::vector<std::vector<GlyphVertex>> lines) {
  std::vector<tessel::GlyphShapePtr> shapes;
  for (auto& l : lines) shapes.push_back(std::make_shared<tessel::GlyphPolyline>(std::move(l), false));
  return std::make_shared<tessel::Glyph>(std::move(shapes));
}
// A funnel.
tessel::GlyphPtr filterGlyph() {
  // The last point repeats the first, so the points themselves close the outline. The glyph is
  // built on first use and shared from then on.
  static const auto g = lineGlyph({{{4, 5, 0}, {20, 5, 0}, {14, 12.5, 0}, {14, 19, 0}, {10, 17, 0}, {10, 12.5, 0}, {4, 5, 0}}});
  return g;
}
// An arrow out of a tray.
tessel::GlyphPtr exportGlyph() {
  static const auto g = lineGlyph({{{12, 15, 0}, {12, 3.5, 0}}, {{7.5, 8, 0}, {12, 3.5, 0}, {16.5, 8, 0}},
                                   {{5, 13, 0}, {5, 20, 2}, {19, 20, 2}, {19, 13, 0}}});
  return g;
}
// Bars of rising height.
tessel::GlyphPtr levelGlyph() {
  static const auto g = lineGlyph({{{6, 19, 0}, {6, 15, 0}}, {{10, 19, 0}, {10, 11, 0}}, {{14, 19, 0}, {14, 8, 0}},
                                   {{18, 19, 0}, {18, 5, 0}}});
  return g;
}

// A row is its line, the very object the log holds: two lines alike in level, text and time (one
// text logged twice within a second) are two rows.
features::RowKey logKey(const LogPtr& log) { return features::RowKey::ofObject(log.get()); }

// The level filter's options, counted as lines arrive and leave: an update that keeps the lines
// counted before, less some dropped at the head and more at the end, counts only those. While a
// facet has at most 12 values with no two alike but for case, its options are those values and
// the chosen ones in the facet's order whatever their counts, so one line per value stands in for
// all; otherwise every line is counted as the controller does.
class LogFilterController final : public features::RecordFilterController<LogPtr> {
 public:
  LogFilterController() : RecordFilterController(logFacets()) {}
  void offer(const QList<LogPtr>& records) override;

 private:
  // One facet's running counts. Both hashes have the same keys: a value enters them together and
  // leaves them together once its count falls to 0.
  struct Tally {
    QHash<QString, qsizetype> counts;
    QHash<QString, LogPtr> lines;  // a line holding each value
  };
  void count(const LogPtr& line, int by);
  // How many lines `records` dropped at the head of the counted ones, if it keeps all the rest.
  std::optional<qsizetype> droppedFrom(const QList<LogPtr>& records) const;
  // Works out one facet's options from the tallies, or gives nullopt when the one-line-per-value
  // shortcut does not hold.
  std::optional<QStringList> optionsFrom(size_t facet, const QStringList& selected) const;
  // The lines the tallies stand for. Holding them also keeps them alive, so a new line cannot take
  // the address of a counted one and pass for it in droppedFrom.
  QList<LogPtr> counted_;
  // One per facet, at the facet's index in facets(); facets that are not offered keep an empty
  // tally.
  std::vector<Tally> tallies_;
};

// Adds a line with 1 or takes it away with -1, for each non-empty value it has in the offered
// facets. A line must be taken away with the same values it was added with, or the counts drift.
void LogFilterController::count(const LogPtr& line, int by) {
  for (size_t f = 0; f < facets().size(); ++f) {
    if (!facets()[f].offered) continue;
    Tally& t = tallies_[f];
    for (const QString& v : facets()[f].valuesOf(line)) {
      if (v.isEmpty()) continue;
      qsizetype& n = t.counts[v];
      n += by;
      if (by > 0) t.lines.insert(v, line);
      // n refers into t.counts and must not be used once the entry is removed.
      if (n <= 0) {
        t.counts.remove(v);
        t.lines.remove(v);
      }
    }
  }
}

std::optional<qsizetype> LogFilterController::droppedFrom(const QList<LogPtr>& records) const {
  // With nothing to match, offer counts from scratch, which for an empty list simply clears the
  // tallies.
  if (counted_.isEmpty() || records.isEmpty()) return std::nullopt;
  qsizetype dropped = 0;
  while (dropped < counted_.size() && counted_[dropped] != records.first()) ++dropped;
  const qsizetype kept = counted_.size() - dropped;
  // kept is 0 when the first record was not among the counted lines, and exceeds the new size when
  // lines went missing at the end. Neither is a plain move forward.
  if (kept == 0 || kept > records.size()) return std::nullopt;
  // The whole kept stretch is compared, by pointer, since a line changed in the middle would
  // otherwise leave its old values counted.
  for (qsizetype i = 0; i < kept; ++i)
    if (counted_[dropped + i] != records[i]) return std::nullopt;
  return dropped;
}

std::optional<QStringList> LogFilterController::optionsFrom(size_t facet, const QStringList& selected) const {
  const Tally& t = tallies_[facet];
  if (t.counts.size() > 12) return std::nullopt;
  QStringList values = t.counts.keys();
  // A chosen value stays on offer even when no line holds it now, so it counts in the check for
  // likeness as well.
  for (const QString& v : selected)
    if (!t.counts.contains(v)) values.append(v);
  // Values that differ only in case collapse here: "info" and "Info" give a set of 1 against 2
  // values, and the shortcut is given up.
  QSet<QString> lower;
  for (const QString& v : values) lower.insert(v.toLower());
  if (lower.size() != values.size()) return std::nullopt;
  QList<LogPtr> ones;
  for (const LogPtr& line : t.lines) {
    // A line that holds a value no longer counted would bring that value back.
    for (const QString& v : facets()[facet].valuesOf(line))
      if (!v.isEmpty() && !t.counts.contains(v)) return std::nullopt;
    ones.append(line);
  }
  return facets()[facet].optionsOf(ones, selected);
}

// First brings the tallies up to the given lines, then rebuilds the options from them and from the
// chosen filters.
void LogFilterController::offer(const QList<LogPtr>& records) {
  if (tallies_.size() != facets().size()) tallies_.assign(facets().size(), Tally{});
  // counted_ shares the list's buffer, so any change to the list has to detach first and shows up
  // here. When nothing changed the counting is skipped, but the options are still rebuilt because
  // the chosen filters may differ.
  if (!(records.isSharedWith(counted_) && records.size() == counted_.size())) {
    if (const std::optional<qsizetype> dropped = droppedFrom(records)) {
      for (qsizetype i = 0; i < *dropped; ++i) count(counted_[i], -1);
      for (qsizetype i = counted_.size() - *dropped; i < records.size(); ++i) count(records[i], 1);
    } else {
      tallies_.assign(facets().size(), Tally{});
      for (const LogPtr& line : records) count(line, 1);
    }
    // Only now, as the loops above still read the earlier lines.
    counted_ = records;
  }
  features::FacetOptions next;
  for (size_t f = 0; f < facets().size(); ++f) {
    const RecordFacet<LogPtr>& facet = facets()[f];
    if (!facet.offered) continue;
    QStringList selected;
    for (const RecordFilter& chosen : value().filters)
      if (chosen.kind == facet.kind) selected.append(chosen.value);
    std::optional<QStringList> values = optionsFrom(f, selected);
    // One facet that cannot use the shortcut hands the whole offer to the base class, and the
    // options gathered so far are dropped. The tallies are already up to date, so the next offer
    // can still count just the difference.
    if (!values) return RecordFilterController::offer(records);
    // A facet without values is left out; when none is left the page shows no filter button.
    if (!values->isEmpty()) next.emplace_back(facet.kind, std::move(*values));
  }
  options.setValue(std::move(next));
}

class LogsViewState final : public tk::State<LogsView> {
 public:
  void initState() override;
  void didChangeDependencies() override { hold_.didChangeDependencies(context()); }
  void dispose() override;
  tk::ViewPtr build(tk::BuildContext& ctx) override;

 private:
  bool alive() const { return *alive_ && mounted(); }
  // The provider's lines at this moment, which can be ahead of those the page shows.
  QList<LogPtr> current() const { return c_->read(logsProvider).list(); }
  void updateLogsThrottler();
  void setLogs(const QList<LogPtr>& list);
  void onState();
  QCoro::Task<void> handleExport();
  tk::ViewPtr body(tk::BuildContext& ctx);
  std::vector<tessel::PopupMenuItemPtr> menuItems(tk::BuildContext& ctx);
  tk::ViewPtr rowOf(const LogPtr& log, bool selectable);

  sc::Container* c_ = nullptr;
  std::unique_ptr<tk::ScrollController> controller_;
  std::shared_ptr<tessel::FollowEndScrollPhysics> physics_;
  LogListController logs_;
  LogFilterController filter_;
  QString tag_;
  // The follow flag as onState last saw it, kept so that it can notice the change from off to on.
  bool following_ = true;
  // The filtered lines, reused by rebuilds until the list or the filter changes and shownValid_ is
  // cleared.
  QList<LogPtr> shown_;
  bool shownValid_ = false;
  // The row views last handed to the list, by line, so that a rebuild leaves their elements be;
  // `used` is the update that last asked for the row. A row holds its line, so no other line
  // takes its address meanwhile.
  struct Row {
    LogPtr log;
    bool selectable = false;
    tk::ViewPtr view;
    unsigned used = 0;
  };
  QHash<const Log*, Row> rows_;
  // Numbers the recomputations of shown_; it is only compared for equality with a row's `used`.
  unsigned update_ = 0;
  tessel::RouteMotionHold hold_;
  std::vector<sc::Subscription> subs_;
  // What dispose needs to take each listener off again.
  std::vector<std::pair<tk::Listenable*, int>> tokens_;
  ui::AppBarSearchStatePtr searchState_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

void LogsViewState::initState() {
  c_ = tk::ProviderScope::containerOf(context());
  // The state's address makes the throttle tag its own, so two log pages neither merge nor cancel
  // each other's updates.
  tag_ = QStringLiteral("logs@") + QString::number(quintptr(this), 16);
  controller_ = tessel::sheetScrollController(context());
  std::weak_ptr<bool> alive = alive_;
  // The physics are shared with the list, so the callback holds the flag weakly and answers false
  // once the page is gone.
  physics_ = std::make_shared<tessel::FollowEndScrollPhysics>([this, alive] {
    auto a = alive.lock();
    return a && *a && logs_.state().autoScrollToEnd;
  });
  logs_.addListener([this, alive] {
    if (auto a = alive.lock(); a && *a) onState();
  });
  auto listen = [this](tk::Listenable* l, std::function<void()> f) { tokens_.emplace_back(l, l->addListener(std::move(f))); };
  // A changed filter makes the shown lines stale, whereas changed options only affect the filter
  // button and leave them valid.
  listen(&filter_, [this] {
    shownValid_ = false;
    setState([] {});
  });
  listen(&filter_.options, [this] { setState([] {}); });
  auto searching = std::make_shared<ui::AppBarSearchState>();
  searching->onSearch = [this, alive](const QString& text) {
    if (auto a = alive.lock(); a && *a) logs_.search(text);
  };
  searchState_ = searching;
  // Comes after the listeners are in place, so the first fill takes the same path as later
  // updates.
  setLogs(current());
  // A page that opens following shows its newest end; the physics keep it there afterwards.
  tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
    auto a = alive.lock();
    // A jump needs exactly one attached position: with none there is no extent to read, and with
    // several there is no single one to move.
    if (!a || !*a || !logs_.state().autoScrollToEnd || controller_->positions().size() != 1) return;
    controller_->jumpTo(controller_->position().maxScrollExtent());
  }, true);
  subs_.push_back(c_->listen(logsProvider, [this](const std::optional<FixedList<LogPtr>>&, const FixedList<LogPtr>&) {
    updateLogsThrottler();
  }));
}

// The alive flag goes down first, so whatever the later steps set off finds the page gone.
// Listeners come off before filter_, which two of them are attached to, is disposed.
void LogsViewState::dispose() {
  *alive_ = false;
  rt::throttler().cancel(tag_);
  subs_.clear();
  for (auto& [l, token] : tokens_) l->removeListener(token);
  tokens_.clear();
  filter_.dispose();
  // A copy is walked because detach changes the controller's own positions. They are detached
  // before the reset so that none stays tied to a destroyed controller.
  const auto positions = controller_->positions();
  for (tk::ScrollPosition* p : positions) controller_->detach(p);
  controller_.reset();
  hold_.dispose();
}

// Coalesced to one update per 300 ms and held back while the page's route moves.
void LogsViewState::updateLogsThrottler() {
  std::weak_ptr<bool> alive = alive_;
  rt::throttler().call(tag_, rt::ScheduledFn([this, alive] {
    auto a = alive.lock();
    if (!a || !*a || !mounted()) return;
    // The lines are read once the route has settled, not when the change came in, so one late
    // update covers all that arrived in between. The flag is checked again since the page can
    // close during that wait.
    hold_.updateWhenRouteSettled([this, alive] {
      if (auto b = alive.lock(); b && *b) setLogs(current());
    });
  }), rt::Millis(LogsView::kThrottleMs));
}

void LogsViewState::setLogs(const QList<LogPtr>& list) {
  logs_.setLogs(list);
  // The filter gets the lines the controller now holds, not the argument, so the options match
  // what the list is filtered from.
  filter_.offer(logs_.state().logs);
}

void LogsViewState::onState() {
  const bool following = logs_.state().autoScrollToEnd;
  shownValid_ = false;
  // Only the change from off to on jumps. following_ starts out true, so the first fill does not
  // come through here; initState schedules its own jump.
  if (following && !following_) {
    // Back at the end: jump there after the frame; the physics hold it there as lines arrive.
    std::weak_ptr<bool> alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      auto a = alive.lock();
      if (!a || !*a || controller_->positions().size() != 1) return;
      controller_->jumpTo(controller_->position().maxScrollExtent());
    }, true);
  }
  following_ = following;
  setState([] {});
}

QCoro::Task<void> LogsViewState::handleExport() {
  GlobalState* global = c_->read(globalStateProvider);
  sc::Container* c = c_;
  // A local check that hides the member of the same name: after the await this may be gone, and
  // the member would read it. For the same reason the container and both texts are fetched before
  // the first suspension.
  auto alive = [weak = std::weak_ptr<bool>(alive_)] { auto a = weak.lock(); return a && *a; };
  const AppLocalizations& l = *tk::Localizations::of<AppLocalizations>(context());
  const QString tip = l.tip(), done = l.exportSuccess();
  RunOptions options;
  options.title = l.exportLogs();
  std::function<QCoro::Task<bool>()> op = [c]() -> QCoro::Task<bool> {
    auto exporting = c->notifier(logsProvider)->exportLogs();
    co_return co_await std::move(exporting);
  };
  auto running = global->safeRun<bool>(std::move(op), std::move(options));
  const std::optional<bool> saved = co_await std::move(running);
  // An empty result or false shows nothing, and neither does a finished export whose page has
  // closed.
  if (saved == true && alive()) c->read(appDialogsProvider)->showAlert(tip, done);
}

tk::ViewPtr LogsViewState::rowOf(const LogPtr& log, bool selectable) {
  auto it = rows_.find(log.get());
  // A cached row of the other selectable kind no longer fits the layout; the insert below replaces
  // it.
  if (it != rows_.end() && it->selectable == selectable) {
    it->used = update_;
    return it->view;
  }
  tk::ViewPtr row = tk::mk<LogItem>(log, selectable);
  rows_.insert(log.get(), Row{log, selectable, row, update_});
  return row;
}

tk::ViewPtr LogsViewState::body(tk::BuildContext& ctx) {
  namespace Ctx = tessel::BuildContextExtension;
  const AppLocalizations& l = *tk::Localizations::of<AppLocalizations>(ctx);
  if (!shownValid_) {
    shown_ = filter_.apply(logs_.state().list());
    shownValid_ = true;
    // The list asks again for every row it holds when it rebuilds, so a row no one asked for
    // since the update before is off screen (or its line gone): let it go.
    rows_.removeIf([u = update_](const QHash<const Log*, Row>::iterator& it) { return it->used != u; });
    // Raised after the sweep. With update_ at 5, rows not marked 5 have just been dropped, and
    // rows asked for from here on are marked 6 for the next sweep.
    ++update_;
  }
  // On mobile a tap opens the detail sheet; elsewhere the text is selected in place.
  const bool selectable = !tessel::ViewScope::isMobileOf(ctx);
  auto empty = tk::mk<tessel::NullStatus>(widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::logs));
  empty->label = l.nullTip(l.logs());
  std::weak_ptr<bool> alive = alive_;
  auto list = tk::mk<features::RecordFeedList<LogPtr>>(
      shown_, &logKey,
      [this, alive, selectable](tk::BuildContext&, const LogPtr& log, bool, std::function<LogPtr()>) -> tk::ViewPtr {
        // Once the page is gone rows_ must not be touched, so the row is built without the cache.
        auto a = alive.lock();
        if (!a || !*a) return tk::mk<LogItem>(log, selectable);
        return rowOf(log, selectable);
      },
      controller_.get());
  list->physics = physics_;
  const double page = Ctx::listInsets(ctx).page;
  list->insets = tk::EdgeInsets::only(page, Ctx::contentTopPadding(ctx), page, Ctx::bottomInset(ctx) + 16);
  auto toEnd = tk::mk<tessel::ScrollToEndBox>(controller_.get(), list);
  toEnd->following = logs_.state().autoScrollToEnd;
  // setAutoScrollToEnd takes no value, so it is called only while following is on.
  toEnd->onLeaveEnd = [this, alive] {
    if (auto a = alive.lock(); a && *a && logs_.state().autoScrollToEnd) logs_.setAutoScrollToEnd();
  };
  toEnd->onReachEnd = [this, alive] {
    auto a = alive.lock();
    if (!a || !*a || logs_.state().autoScrollToEnd) return;
    // Resuming hands over the provider's present lines, so the list catches up at once without
    // waiting for the next throttled update. The filter must then be offered the result, just as
    // setLogs does.
    logs_.resumeAutoScrollToEnd(current());
    filter_.offer(logs_.state().logs);
  };
  auto scrollbar = tk::mk<tessel::FloatingScrollbar>(controller_.get(), toEnd);
  // Kept by value, so an index found for a fraction fits the list of this build even after shown_
  // is replaced.
  const QList<LogPtr> shown = shown_;
  scrollbar->labelBuilder = [shown](double fraction) -> std::optional<QString> {
    const auto i = features::indexAtFraction(int(shown.size()), fraction);
    if (!i) return QString();
    return shown[*i]->dateTime;
  };
  auto switcher = tk::mk<tessel::NullStatusSwitcher>(scrollbar);
  switcher->empty = shown_.isEmpty();
  switcher->searching = logs_.state().isSearching() || filter_.isFiltering();
  switcher->emptyStatus = empty;
  // The level label in a LogItem finds this scope through its context; a tap there ends in
  // filter_.add, whose notification refreshes the list.
  return tk::mk<tessel::RecordFilterScope<RecordFilter>>([this, alive](const RecordFilter& f) {
    if (auto a = alive.lock(); a && *a) filter_.add(f);
  }, switcher);
}

std::vector<tessel::PopupMenuItemPtr> LogsViewState::menuItems(tk::BuildContext& ctx) {
  const AppLocalizations& l = *tk::Localizations::of<AppLocalizations>(ctx);
  std::weak_ptr<bool> alive = alive_;
  auto exporting = std::make_shared<tessel::PopupMenuItem>();
  exporting->label = l.exportLogs();
  exporting->icon = exportGlyph();
  exporting->onTap = [this, alive] {
    if (auto a = alive.lock(); a && *a) rt::spawn(handleExport(), QStringLiteral("export logs"));
  };
  auto level = std::make_shared<tessel::PopupMenuItem>();
  level->label = l.logLevel();
  level->icon = levelGlyph();
  // Read without watching; the consumer in build watches the same provider and runs this again
  // when the level changes.
  const LogLevel currentLevel = c_->read(patchClashConfigProvider).logLevel;
  level->detail = enumName(currentLevel);
  sc::Container* c = c_;
  for (LogLevel v : {LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error, LogLevel::silent}) {
    auto choice = std::make_shared<tessel::PopupMenuItem>();
    choice->label = enumName(v);
    choice->checked = v == currentLevel;
    // Changes the level on a copy of the whole config, so the other settings go back as they were.
    // Only the container is captured, which makes the choice independent of this page.
    choice->onTap = [c, v] {
      auto settings = c->notifier(patchClashConfigProvider);
      PatchClashConfig next = settings->state();
      next.logLevel = v;
      settings->setValue(std::move(next));
    };
    level->children.push_back(std::move(choice));
  }
  return {exporting, level};
}

tk::ViewPtr LogsViewState::build(tk::BuildContext& ctx) {
  const AppLocalizations& l = *tk::Localizations::of<AppLocalizations>(ctx);
  // The engine's log level shows in the menu: follow it.
  auto page = tk::mk<tk::Consumer>([this](tk::BuildContext& inner, tk::WatchRef& ref) -> tk::ViewPtr {
    (void)ref.watch(patchClashConfigProvider);
    const AppLocalizations& texts = *tk::Localizations::of<AppLocalizations>(inner);
    auto scaffold = tk::mk<ui::Scaffold>(body(inner));
    scaffold->title = texts.logs();
    scaffold->searchState = searchState_;
    scaffold->keywords = &filter_.keywords;
    // Without any option the menu would be empty, so the button is left out.
    if (!filter_.options.value().empty()) {
      tessel::IconButtonData filterButton;
      filterButton.glyph = filterGlyph();
      filterButton.tooltip = texts.filter();
      // A snapshot taken during this build; the listener on the options rebuilds the page, which
      // brings in fresh entries.
      auto entries = filter_.optionMenuItems();
      filterButton.menuItems = [entries](tk::BuildContext&) -> tk::Views { return {tk::mk<tessel::PopupMenu>(entries)}; };
      scaffold->actions = {filterButton};
    }
    // The engine's log level is chosen in the menu, which shows it; no settings row stands
    // above the lines.
    scaffold->menuItems = menuItems(inner);
    return scaffold;
  });
  (void)l;
  return page;
}

}  // namespace

std::unique_ptr<tk::StateBase> LogsView::createState() const { return std::make_unique<LogsViewState>(); }

}  // namespace ks::views
