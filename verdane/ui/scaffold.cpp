/*
 * Builds a page's frame: a bar with leading button, title and actions, the body, and a foot that
 * may hold the docked search or a sheet's Cancel and confirm row. The state's `build` settles the
 * layout facts (compact, docked, place in a sheet), which the bar's builder and the event handlers
 * then read. Whether the search is open lives in shared notifiers that the bar follows, and one
 * motion, made on first use, fades the bar's items against the search layer. Opening or closing
 * the search measures the bar, changes the query, then starts the motion, in that order.
 */
#include "verdane/ui/scaffold.h"
#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/services/key_event.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/shortcuts.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/transitions.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/sortable.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/overlays/app_bar.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/popup_anchor.h"
#include "tessel_ui/shell/bar_item_presence.h"
#include "tessel_ui/shell/page_route_scope.h"
#include "tessel_ui/shell/scaffold.h"
#include "tessel_ui/shell/sheet_navigator.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/press_region.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/motion_duration.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/ui_localizations.h"
#include "verdane/ui/focus_order.h"
#include "verdane/widgets/glyphs.h"

namespace ks::ui {

namespace {

using tessel::GlyphPtr;
using tessel::IconButtonData;
using tessel::PopupMenuItem;
using tessel::PopupMenuItemPtr;

// The slots a bar may fill before its actions fold into the overflow menu; the overflow button
// takes one of them itself.
constexpr int kBarSlots = 3;

tk::ViewPtr pressable(tk::ViewPtr child, bool enabled = true) {
  auto press = tk::mk<tessel::ElasticPress>(std::move(child));
  press->enabled = enabled;
  press->growth = 16;
  return press;
}

// The page's route has one below it in its navigator: the bar offers going back.
bool impliesDismissal(tk::BuildContext& ctx) {
  tk::ModalRoute* route = tk::ModalRoute::of(ctx);
  // A route outside a navigator has nothing below it to go back to.
  if (!route || !route->navigator()) return false;
  return route->navigator()->routeBelow(route) != nullptr;
}

IconButtonData overflowButton(std::vector<PopupMenuItemPtr> entries, const QString& tooltip) {
  IconButtonData d;
  d.glyph = moreGlyph();
  d.tooltip = tooltip;
  // The entries are captured by value, so the menu can still be built after the caller's list is
  // gone.
  d.menuItems = [entries](tk::BuildContext&) -> tk::Views { return {tk::mk<tessel::PopupMenu>(entries)}; };
  return d;
}

// Where a page sits in a sheet: its leading button closes the sheet (the sheet's one page or its
// first), and a form sheet's confirmation moves into a foot row with Cancel.
struct SheetPop {
  bool closes = false;
  bool hasFoot = false;
};

// Null outside a sheet. A page pushed over another in the sheet's own navigator goes back instead
// of closing, and so gets no foot either: the second page of a form sheet has both flags false
// even when it has a confirmation.
std::optional<SheetPop> sheetPopOf(tk::BuildContext& ctx, const tessel::ScaffoldSurface& surface, bool wantsFoot) {
  if (!surface.inSheet) return std::nullopt;
  SheetPop pop;
  pop.closes = !(tessel::isSheetPage(ctx) && impliesDismissal(ctx));
  pop.hasFoot = pop.closes && wantsFoot && surface.provider->sheetType == tessel::SheetType::formSheet;
  return pop;
}

// The sheet's own close when it has one, else a pop of the nearest navigator.
void closeSheet(tk::BuildContext& ctx) {
  const tessel::SheetProvider* p = tessel::SheetProvider::of(ctx);
  if (p && p->close) p->close();
  else tessel::BuildContextExtension::safeNestedPop(ctx);
}

tessel::GlyphPtr chevronDownGlyph() {
  static const GlyphPtr g = std::make_shared<tessel::Glyph>(std::vector<tessel::GlyphShapePtr>{
      std::make_shared<tessel::GlyphPolyline>(std::vector<tessel::GlyphVertex>{{5.5, 8.75, 0}, {12, 15.25, 0.4}, {18.5, 8.75, 0}},
                                              false)});
  return g;
}

// Fades its child out over 200 ms while `hidden` and back in after; hidden, it takes no pointer
// input, focus or semantics. Its state owns the controller.
class HiddenFade : public tk::StatefulView {
 public:
  HiddenFade(bool hidden, tk::ViewPtr child) : hidden(hidden), child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  bool hidden;
  tk::ViewPtr child;
};

class HiddenFadeState : public tk::TickerProviderState<HiddenFade> {
 public:
  void initState() override {
    // The controller starts at the end that matches `hidden`, so a view first built hidden does
    // not fade out on show.
    controller_ = std::make_unique<tk::AnimationController>(this, tk::ms(200), 0, 1, view().hidden ? 0.0 : 1.0);
  }
  void didUpdateView(const tk::View& old) override {
    // Only a change of `hidden` runs the fade; a rebuild with another child leaves the opacity
    // where it is.
    if (static_cast<const HiddenFade&>(old).hidden == view().hidden) return;
    // The duration is asked of the context before each run, since the motion settings may differ
    // from those of the last one.
    controller_->duration = tessel::motionDurationOf(context(), tk::ms(200));
    auto run = view().hidden ? controller_->reverse() : controller_->forward();
  }
  void dispose() override {
    // The controller ticks through this state, so it goes before the base class is disposed.
    controller_->dispose();
    tk::TickerProviderState<HiddenFade>::dispose();
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    // Pointer input, focus and semantics follow the flag at once while only the opacity takes
    // time, so a button that is still fading out can no longer be tapped.
    const bool hidden = view().hidden;
    tk::SemanticsConfiguration sem;
    sem.excludeChildren = hidden;
    return tk::mk<tk::Semantics>(
        sem, tk::mk<tk::ExcludeFocus>(tk::mk<tk::IgnorePointer>(tk::FadeTransition(controller_.get(), view().child), hidden),
                                      hidden));
  }

 private:
  std::unique_ptr<tk::AnimationController> controller_;
};

std::unique_ptr<tk::StateBase> HiddenFade::createState() const { return std::make_unique<HiddenFadeState>(); }

// The title that opens the page's title menu: the text and a down chevron on a pressable region.
tk::ViewPtr titleMenuButton(const QString& title, bool headline, std::function<void()> open) {
  auto chevron = tk::mk<tessel::GlyphIcon>(chevronDownGlyph());
  chevron->size = headline ? 16 : 20;
  auto text = tk::mk<tk::Text>(title);
  text->maxLines = 1;
  text->overflow = tk::TextOverflow::ellipsis;
  // The text is flexible and the row only as wide as its content: a long title is cut with an
  // ellipsis while the chevron keeps its place beside it.
  auto row = tk::mk<tk::Row>(tk::Views{tk::Flexible(text), tk::mk<tk::SizedBox>(headline ? 2 : 4, 0), chevron});
  row->mainAxisSize = tk::MainAxisSize::min;
  auto region = tk::mk<tessel::PressRegion>(row);
  region->shape = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderSide::none(), tk::BorderRadius::circular(8));
  region->onTap = tk::Fn<void()>(std::move(open));
  return region;
}

// Key handlers that may consume a key, newest first, chained in front of whatever the focus
// tree's root already handles; they see every key that reaches the root, and every key while
// nothing has focus (no node would see it then).
class RootKeyHandlers {
 public:
  using Handler = std::function<bool(const tk::KeyEvent&)>;
  // Gives the token that `remove` takes. The hook for keys without a focus is installed by the
  // first call and stays; the one on the focus root is installed each time the list stops being
  // empty.
  static int add(Handler h) {
    auto& self = get();
    if (!self.unfocused_) {
      self.unfocused_ = true;
      tk::FocusManager::instance().globalKeyHandlers.push_back([](const tk::KeyEvent& e) {
        // With a focus the key reaches the root's handler instead; without this return one key
        // could run the handlers by both ways.
        if (tk::FocusManager::instance().primaryFocus()) return;
        // The walk goes over a copy, since a handler may add or remove handlers while it runs,
        // which would invalidate the iterators of the list itself.
        const auto list = get().handlers_;
        for (auto it = list.rbegin(); it != list.rend(); ++it)
          if (it->second(e)) return;
      });
    }
    if (self.handlers_.empty()) {
      tk::FocusNode& root = tk::FocusManager::instance().rootScope();
      // What the root did before is kept for two uses: it gets the keys that no handler here
      // consumes, and it is put back when the last handler leaves.
      self.previous_ = root.onKeyEvent;
      root.onKeyEvent = [](tk::FocusNode& n, const tk::KeyEvent& e) {
        auto& me = get();
        const auto list = me.handlers_;
        for (auto it = list.rbegin(); it != list.rend(); ++it)
          if (it->second(e)) return tk::KeyEventResult::handled;
        return me.previous_ ? me.previous_(n, e) : tk::KeyEventResult::ignored;
      };
    }
    // Tokens count up from 1 and are not reused, so removing one handler leaves the tokens of the
    // others valid.
    self.handlers_.emplace_back(++self.next_, std::move(h));
    return self.next_;
  }
  static void remove(int token) {
    auto& self = get();
    // The remaining handlers keep their order, which the newest-first walk relies on.
    std::erase_if(self.handlers_, [token](const auto& p) { return p.first == token; });
    if (self.handlers_.empty()) {
      tk::FocusManager::instance().rootScope().onKeyEvent = self.previous_;
      self.previous_ = nullptr;
    }
  }

 private:
  // One chain serves the whole process, as there is one focus manager; each scaffold state adds a
  // handler of its own.
  static RootKeyHandlers& get() {
    static RootKeyHandlers h;
    return h;
  }
  std::vector<std::pair<int, Handler>> handlers_;
  std::function<tk::KeyEventResult(tk::FocusNode&, const tk::KeyEvent&)> previous_;
  int next_ = 0;
  bool unfocused_ = false;
};

// Keeps what must outlast a rebuild of the page: the search text and focus, the sort mode and the
// measured places in the bar. `build` refreshes `compact_`, `docked_` and `pop_`, and the handlers
// act on the values of the last build.
class ScaffoldState : public tk::TickerProviderState<Scaffold> {
 public:
  void initState() override {
    loading_.setValue(view().isLoading);
    // The state holds its own copy of the search state, because opening and closing change the
    // query here without the page handing in a new view.
    if (view().searchState) bar_->appBarState.setValue(view().searchState);
    focusToken_ = searchFocus_.addListener([this] { handleSearchFocusChange(); });
    keyToken_ = RootKeyHandlers::add([this](const tk::KeyEvent& e) { return handleSearchShortcut(e); });
  }
  void didUpdateView(const tk::View& oldView) override {
    const auto& old = static_cast<const Scaffold&>(oldView);
    if (old.isLoading != view().isLoading) loading_.setValue(view().isLoading);
    // A page that stops being sortable also leaves the sort mode; otherwise its actions would stay
    // away and its leading button faded, with no toggle to end it.
    if (old.sortable && !view().sortable) sorting_ = false;
    if (old.searchState != view().searchState) {
      if (view().searchState) {
        // Whether the search is open belongs to this state, so the new search state takes over the
        // current query. A page that rebuilds with a fresh callback while the user searches thus
        // keeps the search open.
        const AppBarSearchStatePtr cur = bar_->appBarState.value();
        bar_->appBarState.setValue(std::make_shared<const AppBarSearchState>(
            view().searchState->withQuery(cur ? cur->query : std::nullopt)));
      } else {
        bar_->appBarState.setValue(nullptr);
        // With no search state left there is no layer to animate, so an existing motion goes
        // straight to its closed end.
        if (motion_) motion_->jumpTo(false);
        bar_->searchSettled.setValue(false);
      }
    }
  }
  void dispose() override {
    // The handler captures `this` and is reached from a process-wide list, so it must not outlive
    // the state.
    RootKeyHandlers::remove(keyToken_);
    searchFocus_.removeListener(focusToken_);
    // The motion exists only if the bar has hosted a search at some time.
    if (motion_) {
      motion_->clock().removeStatusListener(statusToken_);
      motion_->dispose();
    }
    searchOrigin_.dispose();
    loading_.dispose();
  }

  void didChangeDependencies() override {
    TickerProviderState::didChangeDependencies();
    order_.seat(context());
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const Scaffold& v = view();
    order_.seat(ctx);
    const tessel::ScaffoldSurface surface = tessel::ScaffoldSurface::of(ctx);
    const bool mobile = tessel::ViewScope::isMobileOf(ctx);
    // These three members are set before the bar is made, as its builder and the event handlers
    // read them without working them out again.
    compact_ = tessel::isCompactBar(ctx, mobile);
    docked_ = v.searchState && dockedHere(ctx, surface, mobile);
    // A page with a search asks for no foot row: in a form sheet the docked search takes the foot,
    // and the confirmation stays in the bar.
    pop_ = sheetPopOf(ctx, surface, v.confirmation && !v.searchState);
    // The bar's builder follows the notifiers by itself, so opening the search does not rebuild
    // the body. `changes` is passed as a bare pointer, and the `keep` copy in the closure holds
    // its owner for as long as the builder exists.
    auto bar = std::make_shared<tessel::ScaffoldBar>(surface.inBottomOrFormSheet, &bar_->changes,
                                                     [this, keep = bar_](tk::BuildContext& c) { return order_.wrap(view().bodyFocusFirst ? 1 : 0, buildBar(c)); }, &loading_);
    bar->color = v.backgroundColor;
    tk::ViewPtr body = tk::mk<tessel::SortModeScope>(sorting_, v.body);
    // Bar and body take opposite slots: with `bodyFocusFirst` the body has 0 and the bar 1,
    // otherwise the bar has 0 and the body 1. The two conditions must change together.
    auto scaffold = tk::mk<tessel::TesselScaffold>(order_.wrap(v.bodyFocusFirst ? 0 : 1, body));
    scaffold->appBar = bar;
    scaffold->backgroundColor = v.backgroundColor;
    scaffold->resizeToAvoidBottomInset = v.resizeToAvoidBottomInset;
    scaffold->hideFoot = sorting_;
    if (pop_ && pop_->hasFoot && v.confirmation) scaffold->footActions = buildFootActions(ctx, *v.confirmation);
    // A header set by the page wins, and the keyword strip is then left out.
    if (v.headerBottom) {
      auto header = v.headerBottom;
      scaffold->headerBuilder = [header](tk::BuildContext&) { return header; };
    } else if (v.keywords) {
      // The keywords are held by bare pointer here and in the builder, so their notifier must
      // outlive the scaffold made from it.
      auto* kw = v.keywords;
      scaffold->headerListenable = kw;
      scaffold->headerBuilder = [kw](tk::BuildContext&) -> tk::ViewPtr {
        // Null instead of an empty strip, so that the padding goes away with the last keyword.
        if (kw->value().empty()) return nullptr;
        return tk::mk<tk::Padding>(tk::EdgeInsets::only(0, 4, 0, 16), tk::mk<KeywordStrip>(kw->value()));
      };
    }
    if (docked_) {
      // The docked field works on the same controller and focus node as the search in the bar, so
      // the keyboard shortcut can focus and select either one in the same way.
      scaffold->foot = tk::mk<DockedSearch>(
          &searchController_, &searchFocus_, [this](const QString& q) { report(q); },
          [this] { handleCancelDockedSearch(); });
    }
    return scaffold;
  }

 private:
  // The search docks at the foot in bottom and form sheets, and on mobile pages that can be
  // dismissed unless the page keeps it in the bar.
  bool dockedHere(tk::BuildContext& ctx, const tessel::ScaffoldSurface& surface, bool mobile) {
    // This test comes first, so `barSearchOnly` has no say in bottom and form sheets; in other
    // sheets the search stays in the bar.
    if (surface.inBottomOrFormSheet) return true;
    if (view().barSearchOnly || surface.inSheet) return false;
    return mobile && impliesDismissal(ctx);
  }

  // Cancel closes the sheet; the confirmation shows its tooltip, a spinner while it loads.
  tk::ViewPtr buildFootActions(tk::BuildContext& ctx, const IconButtonData& confirmation) {
    auto cancel = tk::mk<tessel::TextButton>(tk::mk<tk::Text>(tessel::uiLocalizationsOf(ctx).cancel()), [this] {
      // The callback can run after the state has left the tree, when its context may no longer be
      // used.
      if (mounted()) closeSheet(context());
    });
    tk::ViewPtr label;
    if (confirmation.isLoading) {
      auto spinner = tk::mk<tessel::ActivityIndicator>();
      spinner->size = 24;
      label = spinner;
    } else {
      label = tk::mk<tk::Text>(confirmation.tooltip.value_or(QString()));
    }
    // While the confirmation loads the button gets an empty callback, so a second tap cannot run
    // the action again.
    auto confirm = tk::mk<tessel::TextButton>(label, confirmation.isLoading ? tk::Fn<void()>() : confirmation.onPressed);
    return tk::mk<tk::Padding>(tk::EdgeInsets::only(16, 8, 16, 16), tk::mk<tessel::AlertActions>(tk::Views{cancel, confirm}));
  }

  void toggleSorting() {
    if (mounted()) setState([&] { sorting_ = !sorting_; });
  }

  // The back action of the bar's temporary layers: the search first, then the sort mode.
  void handleExitAppBarLayer() {
    if (!mounted()) return;
    // Without an open search this returns at once and the same back press goes on to the sort
    // mode; with both open, one press ends both.
    handleExitSearching();
    if (sorting_) toggleSorting();
  }

  // Open means that the query has a value, even an empty one: an empty string is an open search
  // with nothing typed, no value is a closed one.
  bool isSearch() const { return bar_->appBarState.value() && bar_->appBarState.value()->query.has_value(); }
  // True when the bar itself hosts the search. The motion, the search layer and the fades of the
  // bar's items depend on this, not on whether the search is open.
  bool barSearchApplies() const { return bar_->appBarState.value() && !docked_; }

  // Makes the motion and its fade channels on first use, so a page without a search in the bar has
  // none. The channels are null until then, so this must run before a bar item that fades by one
  // is built.
  SearchMotion& motion() {
    if (!motion_) {
      motion_ = std::make_unique<SearchMotion>(this);
      titleUnder_ = motion_->drive([](const SearchFrame& f) { return f.titleOpacity; });
      actionsUnder_ = motion_->drive([](const SearchFrame& f) { return f.actionsOpacity; });
      leadingUnder_ = motion_->drive([](const SearchFrame& f) { return f.leadingOpacity; });
      leadUnder_ = motion_->drive([](const SearchFrame& f) { return f.leadOpacity; });
      layerFade_ = motion_->drive([](const SearchFrame& f) { return f.layerOpacity; });
      // The bar counts as settled only once the motion stops. The value is taken from the query,
      // so it becomes true at the end of opening and false at the end of closing.
      statusToken_ = motion_->clock().addStatusListener([this](tk::AnimationStatus s) {
        if (s == tk::AnimationStatus::completed || s == tk::AnimationStatus::dismissed) bar_->searchSettled.setValue(isSearch());
      });
    }
    return *motion_;
  }

  // Passes typed text on to the page only. The query in the notifier is not updated with it, since
  // here it just marks the search as open.
  void report(const QString& q) {
    AppBarSearchStatePtr s = bar_->appBarState.value();
    if (s && s->onSearch) s->onSearch(q);
  }

  void updateSearchState(std::optional<QString> query) {
    AppBarSearchStatePtr s = bar_->appBarState.value();
    if (!s) return;
    // A new object is published instead of changing the shared one, which is const; the changed
    // pointer is what the notifier's listeners react to.
    bar_->appBarState.setValue(std::make_shared<const AppBarSearchState>(s->withQuery(std::move(query))));
  }

  void handleToSearch() {
    if (!bar_->appBarState.value() || isSearch()) return;
    // Measured before the query changes, while the bar's items still stand at rest, as the motion
    // starts from their places.
    searchOrigin_.setValue(measureSearchOrigin());
    // An empty query, not a missing one, opens the search.
    updateSearchState(QString());
    moveSearch();
    // The focus is requested only after the frame in which the bar is rebuilt with the search
    // open.
    tk::Scheduler::instance().addPostFrameCallback(
        [this, alive = std::weak_ptr<bool>(alive_)](tk::Duration) {
          // The weak pointer is tested before anything that reads `this`, since the state may have
          // been destroyed in the meantime. The search may also have been closed again before the
          // frame ended.
          if (alive.expired() || !mounted() || !isSearch()) return;
          searchFocus_.requestFocus();
        },
        true);
  }

 public:
  // Closes the search and does nothing when it is closed already, so the back action, the loss of
  // focus and the cancel button may all call it freely.
  void handleExitSearching() {
    if (!isSearch()) return;
    // The field is measured while it is still laid out open. Its place goes into the origin,
    // because the bar may have changed its size since the search was opened.
    const std::optional<tk::Rect> field = measureInBar(fieldKey_);
    std::optional<SearchOrigin> origin = searchOrigin_.value();
    if (origin && field) searchOrigin_.setValue(origin->withField(*field));
    // The page is told of the empty text here, so its content is no longer filtered once the
    // search has gone.
    handleClearInput();
    searchFocus_.unfocus();
    updateSearchState(std::nullopt);
    moveSearch();
    // A settled open search has no actions in the bar, so their places can be measured only after
    // the frame that builds them again. The field's rectangle from before is kept, as it describes
    // the open state.
    tk::Scheduler::instance().addPostFrameCallback(
        [this, field, alive = std::weak_ptr<bool>(alive_)](tk::Duration) {
          if (alive.expired() || !mounted()) return;
          // If the search button still cannot be measured, the earlier origin stays in use.
          if (std::optional<SearchOrigin> o = measureSearchOrigin())
            searchOrigin_.setValue(field ? o->withField(*field) : *o);
        },
        true);
  }

 private:
  void handleClearInput() {
    searchController_.clear();
    // The page is told directly instead of relying on the field to report a change made by code.
    report(QString());
  }

  // A docked search has no closed state: Cancel empties it and drops the focus, but leaves the
  // query in the notifier alone.
  void handleCancelDockedSearch() {
    handleClearInput();
    searchFocus_.unfocus();
  }

  // Must run after the query has changed, because the direction of the motion is read from it.
  void moveSearch() {
    // Unsettled first, so that the bar builds its own items again and both they and the search
    // layer exist while one fades into the other.
    bar_->searchSettled.setValue(false);
    const bool open = isSearch();
    // With animations turned off the end state is set here at once, without waiting for the
    // motion's status listener.
    if (tk::MediaQuery::disableAnimationsOf(context())) {
      motion().jumpTo(open);
      bar_->searchSettled.setValue(open);
      return;
    }
    motion().moveTo(open, searchReturnFor(searchOrigin_.value(), compact_));
  }

  // On the wide bar an empty search closes when it loses the focus, while one with text stays, as
  // the page is still filtered by it. The compact bar has a cancel button for this, and the docked
  // search does not close.
  void handleSearchFocusChange() {
    if (searchFocus_.hasFocus() || compact_ || docked_) return;
    if (!searchController_.text().isEmpty() || !isSearch()) return;
    handleExitSearching();
  }

  // True means that the key was consumed; false hands it on to the scaffold that registered before
  // this one, and in the end to the root's former handler.
  bool handleSearchShortcut(const tk::KeyEvent& e) {
    if (e.type != tk::KeyEvent::Type::down) return false;
    if (!mounted() || !bar_->appBarState.value() || sorting_) return false;
    if (!widgets::controlSingleActivator(Qt::Key_F).accepts(e)) return false;
    // Pages that are covered but still mounted keep their handlers, so each has to check that it
    // is the one in front: with a second page pushed over the first, the first one declines the
    // key.
    if (!isFrontmost()) return false;
    if (isSearch() || docked_) {
      searchFocus_.requestFocus();
      // The whole text is selected, so that typing replaces the former search at once.
      searchController_.setSelection(tk::TextSelection::range(0, int(searchController_.text().size())));
    } else {
      handleToSearch();
    }
    return true;
  }

  // Walks outward through the enclosing navigators and requires the page's route to be the current
  // one at each level. A page on top of its own inner navigator still does not count while another
  // route lies over that navigator in the outer one.
  bool isFrontmost() {
    if (!mounted()) return false;
    // A page can be marked inactive by the scope above it although its route is current, so this
    // is asked before the routes.
    if (const auto* activity = context().find<tessel::PageActivityScope>(); activity && !activity->value) return false;
    tk::BuildContext* c = &context();
    // The limit bounds the walk; a chain that is longer counts as frontmost.
    for (int depth = 0; depth < 64; ++depth) {
      tk::ModalRoute* r = tk::ModalRoute::of(*c);
      // No route encloses this context, so the outermost level is reached and each route on the
      // way was current.
      if (!r) return true;
      if (!r->navigator() || !r->isCurrent()) return false;
      tk::BuildContext* next = &r->navigator()->context();
      if (next == c) return true;
      c = next;
    }
    return true;
  }

  // Gives the item's rectangle in the bar's own coordinates, or null while either of the two is
  // not built or not laid out.
  std::optional<tk::Rect> measureInBar(const std::shared_ptr<tk::GlobalKey<>>& key) {
    tk::BuildContext* barCtx = barKey_->currentContext();
    tk::BuildContext* itemCtx = key->currentContext();
    if (!barCtx || !itemCtx) return std::nullopt;
    auto* bar = dynamic_cast<tk::RenderBox*>(barCtx->findRenderObject());
    auto* item = dynamic_cast<tk::RenderBox*>(itemCtx->findRenderObject());
    if (!bar || !item || !bar->hasSize() || !item->hasSize()) return std::nullopt;
    const tk::Offset a = bar->globalToLocal(item->localToGlobal({0, 0}));
    const tk::Offset b = bar->globalToLocal(item->localToGlobal({item->size.width, item->size.height}));
    // Both corners are converted and then sorted, so left does not exceed right nor top bottom
    // even if a transform between the item and the bar flips an axis.
    return tk::Rect(std::min(a.dx, b.dx), std::min(a.dy, b.dy), std::max(a.dx, b.dx), std::max(a.dy, b.dy));
  }

  // Only the search button's own box is required. The other two may be missing: the lead is keyed
  // only when the search button shares a pill, the leading button only in a compact bar that hosts
  // the search.
  std::optional<SearchOrigin> measureSearchOrigin() {
    const std::optional<tk::Rect> swell = measureInBar(swellKey_);
    if (!swell) return std::nullopt;
    return SearchOrigin::of(*swell, measureInBar(leadKey_), measureInBar(leadingKey_));
  }

  // Picks the first case that fits: nothing beside a foot row, close for a sheet, the page's own
  // back action, a pop, or nothing. As the sheet is asked first, its first page shows the close
  // button even when the page sets a `backAction`.
  tk::ViewPtr buildLeading(tk::BuildContext& ctx) {
    const Scaffold& v = view();
    tk::Fn<void()> press;
    bool close = false;
    auto back = v.backAction;
    if (pop_ && pop_->hasFoot) {
      return nullptr;  // the foot has Cancel
    } else if (pop_ && pop_->closes) {
      close = true;
      press = [this] {
        if (mounted()) closeSheet(context());
      };
    } else if (back) {
      press = [this, back] {
        if (mounted()) back();
      };
    } else if (pop_ || impliesDismissal(ctx)) {
      // Reached by a later page of a sheet as well as by an ordinary page with another below it;
      // both pop the nearest navigator.
      press = [this] {
        if (!mounted()) return;
        if (tk::NavigatorState* nav = tk::Navigator::maybeOf(context())) nav->maybePop();
      };
    } else {
      return nullptr;
    }
    IconButtonData d;
    d.glyph = close ? closeGlyph() : backGlyph(tessel::Theme::of(ctx)->platform());
    d.tooltip = close ? tessel::uiLocalizationsOf(ctx).close() : tessel::uiLocalizationsOf(ctx).back();
    d.onPressed = press;
    tk::ViewPtr button = pressable(tk::mk<tessel::AppBarActionButton>(d));
    // Only the compact bar lets the open search take the place of the leading button; the wide one
    // keeps the button in view beside it.
    if (compact_ && barSearchApplies()) {
      button = tk::mk<UnderBarSearch>(leadingUnder_, isSearch(),
                                      tk::keyed(leadingKey_, tk::mk<SearchSwell>(&motion(), 44, 0, nullptr, button)));
    }
    // In sort mode the button fades but stays in the layout, so the title does not shift sideways.
    return tk::mk<tk::Center>(tk::mk<HiddenFade>(sorting_, tessel::BarItemPresence::item(button)));
  }

  IconButtonData searchButtonData() {
    IconButtonData d;
    d.glyph = searchGlyph();
    d.tooltip = tessel::uiLocalizationsOf(context()).search();
    d.onPressed = [this] {
      if (mounted()) handleToSearch();
    };
    return d;
  }

  // The bar's buttons: the search button (when `search`) and the kept ones; the first two share
  // one pill, the search button among them as its folding segment.
  tk::Views barButtons(bool search, const std::vector<IconButtonData>& kept) {
    std::vector<IconButtonData> shown;
    if (search) shown.push_back(searchButtonData());
    shown.insert(shown.end(), kept.begin(), kept.end());
    tk::Views out;
    if (shown.empty()) return out;
    // The search button with two kept actions gives a pill of search and first action and then one
    // single button; the search button alone stands by itself.
    const bool grouped = shown.size() >= 2;
    tk::ViewPtr first;
    if (grouped) {
      tk::Views pair;
      for (int i = 0; i < 2; ++i) {
        tk::ViewPtr b = tk::mk<tessel::AppBarActionButton>(shown[i]);
        // The search segment gets a key of its own, so that it can be measured apart from the pill
        // around it.
        if (search && i == 0) b = tk::keyed(leadKey_, tk::mk<SearchLead>(&motion(), b));
        pair.push_back(b);
      }
      first = tk::mk<tessel::TonalButtonGroup>(tessel::TonalButtonSize::bar, std::move(pair));
    } else {
      // A lone search button draws its glyph by the motion, which in a pill is left to the wrapped
      // segment.
      first = search ? barButtonOf(shown[0], searchGlyphView(&motion())) : barButtonOf(shown[0]);
    }
    if (search) {
      first = tk::keyed(swellKey_, tk::mk<SearchSwell>(&motion(), grouped ? 88 : 44, grouped ? 44 : 0,
                                                       grouped ? nullptr : &searchOrigin_, first));
      first = tk::mk<UnderBarSearch>(leadUnder_, isSearch(), first);
    }
    out.push_back(first);
    // Starts after the buttons that the first view already holds: two in a pill, otherwise one.
    for (size_t i = grouped ? 2 : 1; i < shown.size(); ++i) out.push_back(barButtonOf(shown[i]));
    return out;
  }

  // Collects the parts of the search layer: the field with its controller and focus, the buttons
  // beside it and, in the compact bar, a cancel button. The layer is built while the search is
  // closed too, with `open` false.
  tk::ViewPtr buildBarSearch(tk::BuildContext& ctx) {
    const Scaffold& v = view();
    BarSearchParts p;
    p.motion = &motion();
    p.layerFade = layerFade_;
    p.origin = &searchOrigin_;
    p.controller = &searchController_;
    p.focus = &searchFocus_;
    p.onChanged = [this](const QString& q) { report(q); };
    p.fieldKey = fieldKey_;
    p.open = isSearch();
    // The search's own actions are folded by the same rule as the bar's. In the compact bar the
    // cancel button needs a slot, which is claimed through the first argument.
    const FoldedActions folded =
        foldBarActions(compact_, v.searchActions, selectionSlotsOf(v.selectionActions), std::nullopt, std::nullopt);
    // Buttons and views are counted apart, because the first two selection actions share one view.
    int buttons = int(v.selectionActions.size());
    for (const tk::ViewPtr& b : selectionButtons(v.selectionActions)) p.sideViews.push_back(b);
    for (const IconButtonData& d : folded.kept) {
      p.sideViews.push_back(barButtonOf(d));
      ++buttons;
    }
    if (!folded.menu.empty()) {
      p.sideViews.push_back(barButtonOf(overflowButton(folded.menu, tessel::uiLocalizationsOf(ctx).more())));
      ++buttons;
    }
    const int views = int(p.sideViews.size());
    // Each button counts 44 and each gap between views 8. Three selection actions and one kept
    // action are 4 buttons in 3 views (pill, single, single), so the width is 4 * 44 + 2 * 8 =
    // 192.
    if (buttons > 0) p.sideWidth = buttons * 44.0 + (views >= 2 ? (views - 1) * 8.0 : 0.0);
    if (compact_) {
      IconButtonData cancel;
      cancel.glyph = closeGlyph();
      cancel.tooltip = tessel::uiLocalizationsOf(ctx).cancel();
      cancel.onPressed = [this] {
        // Goes through the same exit as the back action, so cancel and back leave the bar in the
        // same state.
        if (mounted()) handleExitAppBarLayer();
      };
      p.cancel = barButtonOf(cancel);
    }
    return tk::mk<BarSearch>(std::move(p));
  }

  // The selection's actions: the first two on one pill, the rest as single bar buttons.
  static int selectionSlotsOf(const std::vector<IconButtonData>& actions) {
    // Counts bar slots, not actions, as a pill takes one slot: 0 actions need 0 slots, 1 or 2 need
    // 1, 3 need 2 and 4 need 3.
    const int n = int(actions.size());
    return n == 0 ? 0 : std::max(0, n - 2) + 1;
  }
  static tk::Views selectionButtons(const std::vector<IconButtonData>& actions) {
    tk::Views out;
    if (actions.empty()) return out;
    tk::Views pair;
    for (size_t i = 0; i < actions.size() && i < 2; ++i) pair.push_back(tk::mk<tessel::AppBarActionButton>(actions[i]));
    out.push_back(tk::mk<tessel::TonalButtonGroup>(tessel::TonalButtonSize::bar, std::move(pair)));
    for (size_t i = 2; i < actions.size(); ++i) out.push_back(barButtonOf(actions[i]));
    return out;
  }

  tk::ViewPtr buildTitle(tk::BuildContext& ctx, bool headline) {
    const Scaffold& v = view();
    // A title widget wins over the text, and the title's menu entries are then not used.
    if (v.titleWidget) return v.titleWidget;
    if (v.titleMenuItems.empty()) return tk::mk<tk::Text>(v.title);
    // The popup's builders can run after the page has handed in another view, so they get copies
    // instead of references into this one.
    auto items = v.titleMenuItems;
    const QString title = v.title;
    return tk::mk<tessel::PopupAnchor>(
        [title, headline](std::function<void()> open) { return titleMenuButton(title, headline, std::move(open)); },
        [items](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<tessel::PopupMenu>(items); },
        tessel::PopupPlacement::overAnchorStart);
  }

  // Puts the bar's items in a fixed order: the kept actions led by the search button, the
  // selection's buttons, the page's own widgets, and the overflow button last. Each is wrapped as
  // a bar item that follows the sheet cover.
  tk::Views buildActions(tk::BuildContext& ctx, bool applies) {
    const Scaffold& v = view();
    // The actions fade out while a sheet covers the page. The fade reads the route's cover itself: an
    // animation owned by this state would die before a bar subtree that a frame left inactive lets go of it.
    tk::Animation* cover = tessel::sheetCoverOf(ctx);
    auto item = [cover](tk::ViewPtr view) {
      return tessel::BarItemPresence::item(tk::mk<tk::AnimatedBuilder>(
          cover,
          [cover](tk::BuildContext&, const tk::ViewPtr& child) -> tk::ViewPtr {
            // The opacity is the rest of the cover: at a cover of 0.25 the item is drawn at 0.75.
            // The child is built once and handed through, so a tick of the cover changes only the
            // opacity.
            return tk::mk<tk::Opacity>(1.0 - cover->value(), child);
          },
          std::move(view)));
    };
    // Sorting leaves the selected toggle alone in the bar, a bar item like any action.
    if (sorting_) {
      if (!v.sortable) return genActions({});
      return genActions({item(barButtonOf(sortModeAction(ctx, [this] { toggleSorting(); }, true)))});
    }
    std::vector<IconButtonData> list;
    // The sort toggle goes ahead of the page's own actions, so it is the last of this list to fold
    // into the menu.
    if (v.sortable) list.push_back(sortModeAction(ctx, [this] { toggleSorting(); }, false));
    list.insert(list.end(), v.actions.begin(), v.actions.end());
    std::optional<IconButtonData> confirmation = v.confirmation;
    // The foot row shows the confirmation then, and keeping it here would show it twice.
    if (pop_ && pop_->hasFoot) confirmation.reset();
    // A folded action's menu: the entries of the popup menu its builder makes.
    tk::BuildContext* at = &ctx;
    // The context is held by bare pointer, which works because `foldBarActions` calls this before
    // it returns and does not keep it.
    auto subEntries = [at](const IconButtonData& a) {
      std::vector<PopupMenuItemPtr> entries;
      // Views that are not popup menus are passed over, since only a menu's items can become
      // entries.
      for (const tk::ViewPtr& view : a.menuItems(*at))
        if (const auto* menu = dynamic_cast<const tessel::PopupMenu*>(view.get()))
          entries.insert(entries.end(), menu->items.begin(), menu->items.end());
      return entries;
    };
    // Selection buttons and action widgets cannot move into the menu, so they only reduce the
    // slots left for the actions.
    const FoldedActions folded =
        foldBarActions(applies, list, selectionSlotsOf(v.selectionActions) + int(v.actionWidgets.size()), v.primaryAction,
                       confirmation, v.menuItems, subEntries);
    tk::Views items;
    auto under = [&](tk::ViewPtr item) -> tk::ViewPtr {
      return applies ? tk::ViewPtr(tk::mk<UnderBarSearch>(actionsUnder_, isSearch(), std::move(item))) : item;
    };
    tk::Views buttons = barButtons(applies, folded.kept);
    // When the search applies, `barButtons` has already given the first button its own fade below
    // the search, so `under` would fade it a second time.
    for (size_t i = 0; i < buttons.size(); ++i) items.push_back(item(applies && i == 0 ? buttons[i] : under(buttons[i])));
    for (const tk::ViewPtr& b : selectionButtons(v.selectionActions)) items.push_back(item(under(b)));
    for (const tk::ViewPtr& w : v.actionWidgets) items.push_back(item(under(pressable(w))));
    if (!folded.menu.empty())
      items.push_back(item(under(barButtonOf(overflowButton(folded.menu, tessel::uiLocalizationsOf(ctx).more())))));
    return genActions(std::move(items));
  }

  // Runs from the bar's own builder, so it can be called again when a bar notifier changes without
  // a new run of the state's `build`.
  tk::ViewPtr buildBar(tk::BuildContext& ctx) {
    const tessel::ScaffoldSurface surface = tessel::ScaffoldSurface::of(ctx);
    const bool headline =
        surface.inBottomOrFormSheet || (!surface.inSheet && tessel::ViewScope::isMobileOf(ctx) && impliesDismissal(ctx));
    const bool applies = barSearchApplies();
    if (applies) motion();  // the channels the bar items fade by
    // Once an open search has settled, its layer stands in for the bar's items: the actions are
    // not built at all, and in the compact bar neither are the leading button and the title. Until
    // then they must exist to fade.
    const bool settled = applies && bar_->searchSettled.value();
    auto bar = tk::mk<tessel::AppBar>();
    if (!(settled && compact_)) {
      bar->leading = buildLeading(ctx);
      tk::ViewPtr title = tessel::BarItemPresence::title(buildTitle(ctx, headline));
      // Beside a back or close button the bar leaves no title spacing, so the title keeps the
      // action inset from the actions instead.
      if (bar->leading && !surface.inBottomOrFormSheet) {
        const double inset = tessel::appBarActionInset(ctx, compact_);
        // The insets name left and right sides, so the side next to the actions is chosen by text
        // direction: the right one normally, the left one in right-to-left text.
        const bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
        title = tk::mk<tk::Padding>(tk::EdgeInsets::only(rtl ? inset : 0, 0, rtl ? 0 : inset, 0), title);
      }
      if (compact_ && applies) title = tk::mk<UnderBarSearch>(titleUnder_, isSearch(), title);
      bar->title = title;
    }
    if (!settled) bar->actions = buildActions(ctx, applies);
    bar->centerTitle = surface.inBottomOrFormSheet;
    // The leading button brings its own room, so no further gap is added before the title.
    if (bar->leading) bar->titleSpacing = 0;
    if (surface.inBottomOrFormSheet) bar->toolbarHeight = 48;
    bar->titleTextStyle =
        tessel::AppTextStyles::of(ctx, headline ? tessel::AppTextStyle::headline : tessel::AppTextStyle::pageTitle);
    tk::ViewPtr out = bar;
    if (applies) {
      // The search layer lies over the whole bar, and without clipping it may draw beyond the
      // bar's edges while it moves.
      tk::Views layers{bar, tk::PositionedFill(buildBarSearch(ctx))};
      auto stack = tk::mk<tk::Stack>(layers);
      stack->fit = tk::StackFit::expand;
      stack->clip = tk::Clip::none;
      // The key marks the box that `measureInBar` measures against. It exists only while the bar
      // hosts the search, so otherwise no origin can be measured.
      out = tk::keyed(barKey_, stack);
    }
    // The layer is put in only while a search or the sort mode is on, so at other times back is
    // not taken here and can leave the page.
    if (isSearch() || sorting_)
      out = tk::mk<tessel::BackLayerScope>([this] { handleExitAppBarLayer(); }, out);
    // The bar's buttons are tonal pills, glass ones where glass is on.
    auto themed = tk::mk<tessel::TonalButtonTheme>(tessel::TonalButtonSize::bar, out);
    themed->glass = tessel::LiquidGlassScope::of(ctx);
    return themed;
  }

  tk::ValueNotifier<bool> loading_{false};
  // Where the search field starts from and returns to, in the bar's coordinates; null until a
  // search button has been measured.
  tk::ValueNotifier<std::optional<SearchOrigin>> searchOrigin_{std::nullopt};
  // What the bar follows; shared with the bar's views, which the kit's bar presence may keep
  // (and update) after this state has gone.
  struct BarNotifiers {
    tk::ValueNotifier<AppBarSearchStatePtr> appBarState{nullptr};
    tk::ValueNotifier<bool> searchSettled{false};
    tk::MergedListenable changes{{&appBarState, &searchSettled}};
  };
  std::shared_ptr<BarNotifiers> bar_ = std::make_shared<BarNotifiers>();
  // The bar and the body in the Tab order the page asks for (the bar is built first, the body at
  // layout time, so without the slots their order would follow the build).
  FocusOrder order_{2};
  tk::TextEditingController searchController_;
  tk::FocusNode searchFocus_{"scaffold search"};
  std::unique_ptr<SearchMotion> motion_;
  // Filled together with `motion_` and null before that.
  tk::AnimationPtr titleUnder_, actionsUnder_, leadingUnder_, leadUnder_, layerFade_;
  std::shared_ptr<tk::GlobalKey<>> swellKey_ = tk::globalKey<>("search swell");
  std::shared_ptr<tk::GlobalKey<>> leadKey_ = tk::globalKey<>("search lead");
  std::shared_ptr<tk::GlobalKey<>> leadingKey_ = tk::globalKey<>("search leading");
  std::shared_ptr<tk::GlobalKey<>> fieldKey_ = tk::globalKey<>("search field");
  std::shared_ptr<tk::GlobalKey<>> barKey_ = tk::globalKey<>("search bar");
  // Its value is not read: the post-frame callbacks hold weak pointers to it and learn from their
  // expiry that the state is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool compact_ = true, docked_ = false, sorting_ = false;
  // Null while the page is not in a sheet, which is a different case from a value with both flags
  // false.
  std::optional<SheetPop> pop_;
  int focusToken_ = 0, keyToken_ = 0, statusToken_ = 0;
};

}  // namespace

// Splits the actions into those kept in the bar and those moved to the overflow menu, the primary
// action first in line. With a search button, a primary, two actions and no menu entries, 3 + 1 =
// 4 exceeds the 3 slots, so 2 - 1 = 1 action stays, the primary, and the other two fold.
FoldedActions foldBarActions(bool searchButton, const std::vector<IconButtonData>& actions, int reservedSlots,
                             const std::optional<IconButtonData>& primary,
                             const std::optional<IconButtonData>& confirmation,
                             const std::vector<PopupMenuItemPtr>& menuItems,
                             const std::function<std::vector<PopupMenuItemPtr>(const IconButtonData&)>& subEntries) {
  std::vector<IconButtonData> all;
  if (primary) all.push_back(*primary);
  all.insert(all.end(), actions.begin(), actions.end());
  const int taken = reservedSlots + (searchButton ? 1 : 0) + (confirmation ? 1 : 0);
  FoldedActions out;
  // The page's own menu claims a slot only if it has entries, as an empty one shows no overflow
  // button.
  if (int(all.size()) + taken + (menuItems.empty() ? 0 : 1) <= kBarSlots) {
    out.menu = menuItems;
    out.kept = all;
    if (confirmation) out.kept.push_back(*confirmation);
    return out;
  }
  // One of the three slots goes to the overflow button, leaving two for the rest. Reserved slots
  // can use up more than that, hence the floor at zero: a search button with a confirmation
  // already keeps no action.
  const int keep = std::max(0, 2 - taken);
  for (int i = 0; i < int(all.size()); ++i) {
    const IconButtonData& a = all[i];
    if (i < keep) {
      out.kept.push_back(a);
      continue;
    }
    auto entry = std::make_shared<PopupMenuItem>();
    entry->label = a.tooltip.value_or(QString());
    entry->icon = a.glyph;
    // The mark is set just for a selected action; for the others the entry's default is left as it
    // is.
    if (a.isSelected) entry->checked = true;
    // A loading action or one without a callback still gets its entry, but no tap handler.
    if (!a.isLoading && a.onPressed) {
      auto press = a.onPressed;
      entry->onTap = [press] { press(); };
    }
    // An action that opens a menu of its own becomes an entry with that menu's items as children,
    // provided the caller can supply them.
    if (!a.isLoading && a.menuItems && subEntries)
      for (const PopupMenuItemPtr& sub : subEntries(a)) entry->children.push_back(sub);
    out.menu.push_back(entry);
  }
  // The confirmation does not fold and ends the kept row here just as it does when all fits.
  if (confirmation) out.kept.push_back(*confirmation);
  // The page's own entries follow the folded actions.
  out.menu.insert(out.menu.end(), menuItems.begin(), menuItems.end());
  return out;
}

tk::ViewPtr barButtonOf(const IconButtonData& data, tk::ViewPtr icon) {
  // This governs the press effect: a button counts as enabled with either a callback or a menu,
  // but not while it loads.
  const bool enabled = !data.isLoading && (data.onPressed || data.menuItems);
  return pressable(tk::mk<tessel::AppBarActionButton>(data, std::move(icon)), enabled);
}

std::unique_ptr<tk::StateBase> Scaffold::createState() const { return std::make_unique<ScaffoldState>(); }

std::shared_ptr<Scaffold> baseScaffold(QString title, tk::ViewPtr body) {
  auto s = tk::mk<Scaffold>(std::move(body));
  s->title = std::move(title);
  return s;
}

tk::Views genActions(tk::Views views) {
  // The edge gap ends every action row, an empty one too: a title keeps its room before the edge.
  tk::Views out = separatedBy(views, tk::ViewPtr(tk::mk<tk::SizedBox>(8, 0)));
  // The gap depends on the bar's width class, so it is worked out in a builder with the context of
  // its own place in the bar; the function itself is given none.
  out.push_back(tk::mk<tk::Builder>([](tk::BuildContext& ctx) -> tk::ViewPtr {
    const bool compact = tessel::isCompactBar(ctx, tessel::ViewScope::isMobileOf(ctx));
    return tk::mk<tk::SizedBox>(tessel::appBarActionEdgeSpace(tessel::AppBarActionEdge::container, ctx, compact), 0);
  }));
  return out;
}

GlyphPtr backGlyph(tessel::TargetPlatform platform) {
  static const GlyphPtr arrow = std::make_shared<tessel::Glyph>(
      std::vector<tessel::GlyphShapePtr>{
          std::make_shared<tessel::GlyphPolyline>(std::vector<tessel::GlyphVertex>{{5, 12, 0}, {19, 12, 0}}, false),
          std::make_shared<tessel::GlyphPolyline>(
              std::vector<tessel::GlyphVertex>{{11.5, 5.5, 0}, {5, 12, 0}, {11.5, 18.5, 0}}, false)},
      true);
  static const GlyphPtr chevron = std::make_shared<tessel::Glyph>(
      std::vector<tessel::GlyphShapePtr>{std::make_shared<tessel::GlyphPolyline>(
          std::vector<tessel::GlyphVertex>{{15.25, 5.5, 0}, {8.75, 12, 0.4}, {15.25, 18.5, 0}}, false)},
      true);
  // Apple platforms get the bare chevron and the others the arrow with a shaft. Both are made on
  // the first call and then shared.
  const bool apple = platform == tessel::TargetPlatform::iOS || platform == tessel::TargetPlatform::macOS;
  return apple ? chevron : arrow;
}

GlyphPtr closeGlyph() {
  static const GlyphPtr g = std::make_shared<tessel::Glyph>(std::vector<tessel::GlyphShapePtr>{
      std::make_shared<tessel::GlyphPolyline>(std::vector<tessel::GlyphVertex>{{6, 6, 0}, {18, 18, 0}}, false),
      std::make_shared<tessel::GlyphPolyline>(std::vector<tessel::GlyphVertex>{{18, 6, 0}, {6, 18, 0}}, false)});
  return g;
}

GlyphPtr searchGlyph() {
  // The handle starts on the circle's rim at 45 degrees: 10.3 + 6.9 * 0.7071 is about 15.18 on
  // both axes, so a change of the radius has to move that point too.
  static const GlyphPtr g = std::make_shared<tessel::Glyph>(std::vector<tessel::GlyphShapePtr>{
      std::make_shared<tessel::GlyphCircle>(10.3, 10.3, 6.9, tessel::GlyphRole::body),
      std::make_shared<tessel::GlyphPolyline>(std::vector<tessel::GlyphVertex>{{15.18, 15.18, 0}, {20.6, 20.6, 0}}, false)});
  return g;
}

GlyphPtr sortGlyph() {
  static const GlyphPtr g = std::make_shared<tessel::Glyph>(std::vector<tessel::GlyphShapePtr>{
      std::make_shared<tessel::GlyphPolyline>(std::vector<tessel::GlyphVertex>{{4, 7, 0}, {20, 7, 0}}, false),
      std::make_shared<tessel::GlyphPolyline>(std::vector<tessel::GlyphVertex>{{4, 12, 0}, {15, 12, 0}}, false),
      std::make_shared<tessel::GlyphPolyline>(std::vector<tessel::GlyphVertex>{{4, 17, 0}, {10, 17, 0}}, false)});
  return g;
}

// Serves both faces of the toggle: unselected it enters the sort mode, selected it is the one
// action left in the bar and ends it.
IconButtonData sortModeAction(tk::BuildContext& ctx, tk::Fn<void()> onPressed, bool selected) {
  IconButtonData d;
  d.glyph = sortGlyph();
  d.tooltip = tessel::uiLocalizationsOf(ctx).sort();
  d.onPressed = std::move(onPressed);
  d.isSelected = selected;
  return d;
}

GlyphPtr moreGlyph() {
  // The dots are spaced evenly about the middle one: 12 - 7.8 = 4.2 and 12 + 7.8 = 19.8.
  static const GlyphPtr g = std::make_shared<tessel::Glyph>(std::vector<tessel::GlyphShapePtr>{
      std::make_shared<tessel::GlyphCircle>(12, 4.2, 1.65, tessel::GlyphRole::body, true),
      std::make_shared<tessel::GlyphCircle>(12, 12, 1.65, tessel::GlyphRole::body, true),
      std::make_shared<tessel::GlyphCircle>(12, 19.8, 1.65, tessel::GlyphRole::body, true)});
  return g;
}

}  // namespace ks::ui
