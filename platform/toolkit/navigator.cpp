/*
 * Keeps a stack of routes and shows it through an overlay of layered entries. Pushing installs a
 * route, adds its entries to the overlay, starts its transition and returns a future for its
 * result. Popping moves the route from history_ to popping_, where it stays while its exit
 * animation runs; finalizeRoute then removes its entries and disposes it after the frame. Modal
 * routes supply a barrier and a page entry, and pop guards or local history can refuse or absorb a
 * pop. A route needs navigator_ set before install, and install before its other lifecycle calls.
 */
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/semantics.h"

namespace tk {

// ---------------------------------------------------------------- overlay

void OverlayEntry::setOpaque(bool o) {
  if (o == opaque_) return;
  opaque_ = o;
  // Opacity decides which entries beneath are shown, so the whole overlay rebuilds and not just
  // this entry.
  if (overlay_ && overlay_->mounted()) overlay_->setState();
}
void OverlayEntry::setMaintainState(bool m) {
  if (m == maintainState_) return;
  maintainState_ = m;
  if (overlay_ && overlay_->mounted()) overlay_->setState();
}
void OverlayEntry::remove() {
  if (overlay_) overlay_->remove(this);
}
// Rebuilds this entry alone, through the state that registered itself in state_. Before the entry
// is in the tree there is nothing to rebuild.
void OverlayEntry::markNeedsBuild() {
  if (state_ && state_->mounted()) state_->setState();
}

namespace {
// Ties an overlay entry to the tree. Its state stores itself in the entry's state_, which is how
// markNeedsBuild reaches it.
class EntryView : public StatefulView {
 public:
  EntryView(OverlayEntryPtr e, bool offstage) : entry(std::move(e)), offstage(offstage) {}
  OverlayEntryPtr entry;
  bool offstage;
  std::unique_ptr<StateBase> createState() const override;
};
class EntryState : public State<EntryView> {
 public:
  void initState() override { view().entry->state_ = this; }
  void didUpdateView(const View&) override { view().entry->state_ = this; }
  void dispose() override {
    // Clears the link only if no other state has taken the entry over in the meantime.
    if (view().entry->state_ == this) view().entry->state_ = nullptr;
  }
  ViewPtr build(BuildContext& ctx) override {
    ViewPtr child;
    guarded("widgets", "while building an overlay entry", [&] { child = view().entry->builder(ctx); });
    // An empty box stands in when the builder yields nothing, so the wrappers below have a child.
    if (!child) child = SizedBox::shrink();
    bool off = view().offstage;
    // Offstage entries are laid out but not painted, hit, focused or ticking.
    return mk<Offstage>(off, mk<TickerMode>(!off, mk<ExcludeFocus>(child, off)));
  }
};
std::unique_ptr<StateBase> EntryView::createState() const { return std::make_unique<EntryState>(); }
}  // namespace

std::unique_ptr<StateBase> Overlay::createState() const { return std::make_unique<OverlayState>(); }
// With `root` set, only the outermost overlay above is looked up. Otherwise the context's own
// element counts too, so a context belonging to an overlay finds that overlay before one above it.
OverlayState* Overlay::of(BuildContext& ctx, bool root) {
  if (root) return ctx.findRootAncestorState<OverlayState>();
  if (auto* se = dynamic_cast<StatefulElement*>(&ctx.element()))
    if (auto* s = dynamic_cast<OverlayState*>(se->state())) return s;
  return ctx.findAncestorState<OverlayState>();
}

void OverlayState::initState() { insertAll(view().initialEntries); }
// Routes can hold their entries longer than the overlay lives. Clearing the back pointer keeps
// later remove and setOpaque calls from reaching this state.
void OverlayState::dispose() {
  for (auto& e : entries_) e->overlay_ = nullptr;
}

void OverlayState::insert(OverlayEntryPtr e, OverlayEntry* below, OverlayEntry* above) { insertAll({std::move(e)}, below, above); }

// entries_ runs from bottom to top. `below` wins if both anchors are given, and an anchor that is
// not found puts the new entries on top. With [A, B], inserting X with below = B or with above = A
// gives [A, X, B].
void OverlayState::insertAll(const std::vector<OverlayEntryPtr>& es, OverlayEntry* below, OverlayEntry* above) {
  auto pos = entries_.end();
  if (below) {
    pos = std::find_if(entries_.begin(), entries_.end(), [below](auto& x) { return x.get() == below; });
  } else if (above) {
    pos = std::find_if(entries_.begin(), entries_.end(), [above](auto& x) { return x.get() == above; });
    if (pos != entries_.end()) ++pos;
  }
  for (auto& e : es) e->overlay_ = this;
  entries_.insert(pos, es.begin(), es.end());
  if (mounted()) setState();
}

void OverlayState::remove(OverlayEntry* e) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [e](auto& x) { return x.get() == e; });
  if (it == entries_.end()) return;
  (*it)->overlay_ = nullptr;
  entries_.erase(it);
  if (mounted()) setState();
}

ViewPtr OverlayState::build(BuildContext&) {
  // From the top down: once an opaque entry is on stage, those below are offstage (kept when they
  // maintain state, not built otherwise).
  Views children;
  // For [A, B, C] with B opaque, C and B are on stage, and A is built offstage if it maintains
  // state and left out otherwise.
  bool onstage = true;
  std::vector<std::pair<OverlayEntryPtr, bool>> shown;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (onstage) {
      shown.push_back({*it, false});
      if ((*it)->opaque()) onstage = false;
    } else if ((*it)->maintainState()) {
      shown.push_back({*it, true});
    }
  }
  // `shown` was collected from the top, so it is reversed to give the stack its bottom entry
  // first. The key is the entry object, so an entry keeps its state when others come or go around
  // it.
  for (auto it = shown.rbegin(); it != shown.rend(); ++it)
    children.push_back(keyed(std::make_shared<ObjectKey>(it->first.get()), mk<EntryView>(it->first, it->second)));
  auto s = mk<Stack>(children);
  s->fit = StackFit::expand;
  s->clip = view().clip;
  return s;
}

// ---------------------------------------------------------------- barrier

ViewPtr ModalBarrier::build(BuildContext&) const {
  ViewPtr fill = color && !color->isTransparent() ? ViewPtr(mk<ColoredBox>(*color, SizedBox::expand())) : ViewPtr(SizedBox::expand());
  auto g = mk<GestureDetector>(fill);
  // Opaque hit testing and the empty handlers make the barrier take taps itself, even when it
  // cannot be dismissed.
  g->behavior = HitTestBehavior::opaque;
  auto dismiss = onDismiss;
  bool canDismiss = dismissible;
  g->onTapDown = [](const TapDownDetails&) {};
  if (canDismiss && dismiss) g->onTap = [dismiss] { dismiss(); };
  else g->onTap = [] {};
  SemanticsConfiguration c;
  // The barrier gets a label and actions only when it is dismissible and has a label to read out.
  // Otherwise it excludes its children from the semantics.
  if (canDismiss && !semanticsLabel.isEmpty()) {
    c.label = semanticsLabel;
    c.onTapHint = semanticsLabel;
    if (dismiss) c.actions[SemanticsAction::tap] = dismiss;
    c.actions[SemanticsAction::dismiss] = dismiss ? dismiss : std::function<void()>([] {});
  } else {
    c.excludeChildren = true;
  }
  auto m = mk<MouseRegion>(mk<Semantics>(c, g));
  m->cursor = MouseCursor::basic;
  m->opaque = true;
  return m;
}

// Rebuilds the barrier as `a` changes, so its colour fades with the route. The clamp keeps values
// outside 0 to 1 out of the alpha scale. `a` is held as a raw pointer and must outlive the view.
std::shared_ptr<View> AnimatedModalBarrier(Animation* a, std::optional<Color> color, bool dismissible, QString label,
                                           std::function<void()> onDismiss) {
  return mk<ListenableBuilder>(a, [a, color, dismissible, label, onDismiss](BuildContext&, const ViewPtr&) -> ViewPtr {
    auto b = mk<ModalBarrier>();
    if (color) b->color = color->withAlphaScaled(std::clamp(a->value(), 0.0, 1.0));
    b->dismissible = dismissible;
    b->semanticsLabel = label;
    b->onDismiss = onDismiss;
    return b;
  });
}

// ---------------------------------------------------------------- Route

Route::~Route() = default;
void Route::install() { entries_ = createOverlayEntries(); }
void Route::didPush() {}
void Route::didAdd() {}
// Returns whether the route itself goes. A local history entry absorbs the pop: the newest one is
// removed, the futures stay open, and the caller must leave the route in the history.
bool Route::didPop(const std::any& result) {
  if (!localHistory_.empty()) {
    removeLocalHistoryEntry();
    return false;
  }
  didComplete(result);
  return true;
}
void Route::didComplete(const std::any& result) {
  popped.complete(result);
  completed.complete(result);
}
void Route::dispose() {
  disposed_ = true;
  entries_.clear();
}
// Guards come first, so a single refusal blocks even a pop that would only remove a local history
// entry. Next, local history makes even the first route poppable. Without it the first route
// answers bubble, which maybePop reports as not handled.
RoutePopDisposition Route::popDisposition() const {
  for (auto& g : guards_)
    if (g.canPop && !g.canPop()) return RoutePopDisposition::doNotPop;
  if (!localHistory_.empty()) return RoutePopDisposition::pop;
  return isFirst() ? RoutePopDisposition::bubble : RoutePopDisposition::pop;
}
bool Route::isCurrent() const { return navigator_ && navigator_->current() == this; }
bool Route::isFirst() const {
  if (!navigator_) return false;
  auto h = navigator_->history();
  return !h.empty() && h.front() == this;
}
// A route that is animating out sits in popping_, so it is no longer active although the
// navigator's isPresent still finds it.
bool Route::isActive() const {
  if (!navigator_) return false;
  auto h = navigator_->history();
  return std::find(h.begin(), h.end(), this) != h.end();
}
// `onRemove` runs when the entry is taken off, for instance by a pop that it absorbs.
void Route::addLocalHistoryEntry(std::function<void()> onRemove) {
  localHistory_.push_back(std::move(onRemove));
  if (auto* m = dynamic_cast<ModalRoute*>(this)) m->changedInternalState();
}
void Route::removeLocalHistoryEntry() {
  if (localHistory_.empty()) return;
  // Taken off the list before it runs, so a callback that pops again meets the next entry and not
  // itself.
  auto f = std::move(localHistory_.back());
  localHistory_.pop_back();
  if (f) f();
  if (auto* m = dynamic_cast<ModalRoute*>(this)) m->changedInternalState();
}
// Returns the token the guard was stored under, since the increment comes after the value is read.
// The caller keeps it for removePopGuard.
int Route::addPopGuard(std::function<bool()> canPop, std::function<void(bool)> onPopInvoked) {
  guards_.push_back({nextGuard_, std::move(canPop), std::move(onPopInvoked)});
  return nextGuard_++;
}
void Route::removePopGuard(int token) {
  std::erase_if(guards_, [token](auto& g) { return g.token == token; });
}
void Route::notifyPopInvoked(bool didPop) {
  // Iterates over a copy because a handler may add or remove guards while the loop runs.
  auto copy = guards_;
  for (auto& g : copy)
    if (g.onPopInvoked) guarded("widgets", "in a pop handler", [&] { g.onPopInvoked(didPop); });
}

// ---------------------------------------------------------------- TransitionRoute

TransitionRoute::~TransitionRoute() = default;

// navigator_ drives the controller's ticks, so it must be set before install gets here.
std::unique_ptr<AnimationController> TransitionRoute::createAnimationController() {
  auto c = std::make_unique<AnimationController>(navigator_, transitionDuration);
  c->reverseDuration = reverseTransitionDuration;
  return c;
}

// The controller and the proxy are made before the entries, whose builders read them later through
// animation() and secondaryAnimation().
void TransitionRoute::install() {
  controller_ = createAnimationController();
  secondary_ = std::make_unique<ProxyAnimation>();
  // While the transition moves, the last entry is not opaque, so the routes beneath show through.
  // On completion it takes opaque() again and they can go offstage. On dismissal the route is
  // finalized only if it has left history_ but is still present, which is the state after a pop.
  statusToken_ = controller_->addStatusListener([this](AnimationStatus s) {
    if (s == AnimationStatus::completed) {
      if (!entries_.empty()) entries_.back()->setOpaque(opaque());
    } else if (s == AnimationStatus::forward || s == AnimationStatus::reverse) {
      if (!entries_.empty()) entries_.back()->setOpaque(false);
    } else if (s == AnimationStatus::dismissed) {
      if (navigator_ && navigator_->isPresent(this) && !isActive()) navigator_->finalizeRoute(this);
    }
  });
  Route::install();
}

void TransitionRoute::didPush() {
  if (skipTransition || transitionDuration.count() == 0) controller_->setValue(1);
  else controller_->forward();
}
void TransitionRoute::didAdd() { controller_->setValue(1); }
void TransitionRoute::didReplace(Route*) { controller_->setValue(1); }
// setValue(0) takes effect while the route is still in history_, so the status listener passes
// over it and NavigatorState::pop finalizes it. After reverse() the listener does so once the
// animation is dismissed.
bool TransitionRoute::didPop(const std::any& result) {
  if (!Route::didPop(result)) return false;
  if (skipTransition || controller_->value() == 0) controller_->setValue(0);
  else controller_->reverse();
  return true;
}
// Follows the popped route's animation on its way out without asking the canTransition checks.
// finalizeRoute later calls didChangeNext to replace this link.
void TransitionRoute::didPopNext(Route* next) {
  if (auto* t = dynamic_cast<TransitionRoute*>(next)) secondary_->setParent(t->animation());
}
// Lets this route move along with the one arriving above it. Both routes must agree; if either
// declines, or there is no next transition route, the proxy has no parent.
void TransitionRoute::didChangeNext(Route* next) {
  auto* t = dynamic_cast<TransitionRoute*>(next);
  secondary_->setParent(t && canTransitionTo(t) && t->canTransitionFrom(this) ? t->animation() : nullptr);
}
// The listener goes first, so disposing the controller cannot call back into this route. The proxy
// then lets go of the other route's animation.
void TransitionRoute::dispose() {
  if (controller_) {
    controller_->removeStatusListener(statusToken_);
    controller_->dispose();
  }
  if (secondary_) secondary_->setParent(nullptr);
  Route::dispose();
}

// ---------------------------------------------------------------- ModalRoute

namespace {
// Hands the route to the views below it. `isCurrent` is a snapshot taken when the scope is built,
// so comparing old and new views shows whether the route has gained or lost the top place.
class RouteScope : public InheritedView {
 public:
  RouteScope(ModalRoute* r, bool current, int generation, ViewPtr child)
      : InheritedView(std::move(child)), route(r), isCurrent(current), generation(generation) {}
  ModalRoute* route;
  bool isCurrent;
  int generation;
  bool updateShouldNotify(const InheritedView& o) const override {
    auto& old = static_cast<const RouteScope&>(o);
    return old.route != route || old.isCurrent != isCurrent || old.generation != generation;
  }
};

class ModalScope : public StatefulView {
 public:
  explicit ModalScope(ModalRoute* r) : route(r) {}
  ModalRoute* route;
  std::unique_ptr<StateBase> createState() const override;
};
// Wraps the route's page in its transition, focus scope and semantics. The page view is cached, so
// a rebuild of the scope or an animation tick reuses it instead of creating a new one. rebuildPage
// drops it and raises `generation`, which makes RouteScope notify its dependents.
class ModalScopeState : public State<ModalScope> {
 public:
  int generation = 0;
  ViewPtr page;
  void rebuildPage() {
    page.reset();
    ++generation;
    if (mounted()) setState();
  }
  ViewPtr build(BuildContext& ctx) override {
    ModalRoute* r = view().route;
    if (!page) page = mk<Builder>([r](BuildContext& c) { return r->buildPage(c, r->animation(), r->secondaryAnimation()); });
    ViewPtr p = page;
    auto transitions = mk<ListenableBuilder>(r->animation(), [r](BuildContext& c, const ViewPtr& child) -> ViewPtr {
      // A route on its way out takes no input.
      bool leaving = r->animation()->status() == AnimationStatus::reverse;
      return mk<IgnorePointer>(r->buildTransitions(c, r->animation(), r->secondaryAnimation(), child), leaving);
    }, p);
    ViewPtr body = mk<RepaintBoundary>(transitions);
    auto scope = mk<FocusScope>(body, &r->focusScope);
    scope->debugLabel = "route " + r->settings.name;
    ViewPtr scoped = scope;
    if (r->barrierDismissible) {
      // Escape dismisses; the shortcut sits above the route's scope so that keys from inside reach it.
      auto dismiss = std::make_shared<DismissIntent>();
      scoped = mk<Actions>(std::map<std::type_index, ActionPtr>{action<DismissIntent>([r](const DismissIntent&) {
                             // Goes through maybePop and not pop, so a pop guard can refuse
                             // Escape.
                             if (r->navigator()) r->navigator()->maybePop();
                           })},
                           mk<Shortcuts>(std::vector<std::pair<ShortcutActivator, IntentPtr>>{{SingleActivator{Qt::Key_Escape}, dismiss}}, scope));
    }
    SemanticsConfiguration sc;
    sc.scopesRoute = true;
    sc.isSemanticBoundary = true;
    return mk<RouteScope>(r, r->isCurrent(), generation, mk<Semantics>(sc, scoped));
  }
};
std::unique_ptr<StateBase> ModalScope::createState() const { return std::make_unique<ModalScopeState>(); }
}  // namespace

// Registers a dependency, so the calling view hears of changes to the scope. Returns null outside
// a modal route.
ModalRoute* ModalRoute::of(BuildContext& ctx) {
  auto* s = ctx.dependOn<RouteScope>();
  return s ? s->route : nullptr;
}

ViewPtr ModalRoute::buildModalBarrier() {
  // With no colour, no dismissal and no label, nothing depends on the animation, so a plain
  // barrier that takes taps is enough.
  if (!barrierColor && !barrierDismissible && barrierLabel.isEmpty()) {
    auto b = mk<ModalBarrier>();
    b->dismissible = false;
    return b;
  }
  auto* self = this;
  return AnimatedModalBarrier(animation(), barrierColor, barrierDismissible, barrierLabel, [self] {
    // Pop guards and local history apply to a tap on the barrier just as they do to Escape.
    if (self->navigator()) self->navigator()->maybePop();
  });
}

// The order matters: the barrier lies beneath the page, and TransitionRoute switches the opacity
// of the last entry, which is the page. Both builders hold the route as a raw pointer, so it must
// live until the entries have left the tree; finalizeRoute holds it until after the frame.
std::vector<OverlayEntryPtr> ModalRoute::createOverlayEntries() {
  auto* self = this;
  barrier_ = std::make_shared<OverlayEntry>([self](BuildContext&) { return self->buildModalBarrier(); });
  page_ = std::make_shared<OverlayEntry>([self](BuildContext&) -> ViewPtr { return mk<ModalScope>(self); }, false, maintainState);
  return {barrier_, page_};
}

void ModalRoute::setOffstage(bool o) {
  if (o == offstage_) return;
  offstage_ = o;
  changedInternalState();
}

// Both pointers are null before install, so a call at that stage rebuilds nothing.
void ModalRoute::changedInternalState() {
  if (page_) page_->markNeedsBuild();
  if (barrier_) barrier_->markNeedsBuild();
}

void ModalRoute::didPush() {
  TransitionRoute::didPush();
  // Focus moves into the new route once it is in the tree.
  auto* scope = &focusScope;
  Scheduler::instance().addPostFrameCallback([scope, alive = std::weak_ptr<bool>(), self = this](Duration) {
    (void)self;
    // A scope with no parent is not in the focus tree and is left alone. Otherwise a child that
    // the scope remembers gets the focus, and failing that the scope itself.
    if (scope->parent()) {
      if (FocusNode* c = scope->focusedChild()) c->requestFocus();
      else FocusManager::instance().setPrimaryFocus(scope);
    }
  }, true);
}
void ModalRoute::didAdd() {
  TransitionRoute::didAdd();
}
bool ModalRoute::didPop(const std::any& result) {
  bool popped = TransitionRoute::didPop(result);
  // A pop absorbed by local history leaves the focus where it is.
  if (popped && focusScope.hasFocus()) focusScope.unfocus();
  return popped;
}
// The entries rebuild as well, because a new route above changes the isCurrent value that
// RouteScope hands down.
void ModalRoute::didChangeNext(Route* next) {
  TransitionRoute::didChangeNext(next);
  changedInternalState();
}

// Fades the page in and out when no transitionsBuilder is set.
ViewPtr PageRouteBuilder::buildTransitions(BuildContext& ctx, Animation* a, Animation* s, ViewPtr child) {
  if (transitionsBuilder) return transitionsBuilder(ctx, a, s, child);
  return FadeTransition(a, child);
}

// These are defaults; showDialog overwrites the three barrier values with its own arguments.
DialogRoute::DialogRoute(std::function<ViewPtr(BuildContext&)> b, RouteSettings s) : PopupRoute(std::move(s)), builder(std::move(b)) {
  barrierDismissible = true;
  barrierColor = Color(0.54, 0, 0, 0);
  barrierLabel = "Dismiss";
  transitionDuration = ms(150);
}
ViewPtr DialogRoute::buildPage(BuildContext& ctx, Animation*, Animation*) {
  SemanticsConfiguration c;
  c.scopesRoute = true;
  c.namesRoute = true;
  return mk<Semantics>(c, builder(ctx));
}
ViewPtr DialogRoute::buildTransitions(BuildContext&, Animation* a, Animation*, ViewPtr child) { return FadeTransition(a, child); }

// ---------------------------------------------------------------- Navigator

std::unique_ptr<StateBase> Navigator::createState() const { return std::make_unique<NavigatorState>(); }
// If `root` finds nothing above, the lookup falls through to the normal one, which starts at the
// context's own element and then goes upward.
NavigatorState* Navigator::maybeOf(BuildContext& ctx, bool root) {
  if (root) {
    if (auto* r = ctx.findRootAncestorState<NavigatorState>()) return r;
  }
  if (auto* se = dynamic_cast<StatefulElement*>(&ctx.element()))
    if (auto* s = dynamic_cast<NavigatorState*>(se->state())) return s;
  return ctx.findAncestorState<NavigatorState>();
}
// Reports a missing navigator and still returns null, so callers must check, as showDialog does.
NavigatorState* Navigator::of(BuildContext& ctx, bool root) {
  auto* n = maybeOf(ctx, root);
  if (!n) ErrorReporter::report({"widgets", "Navigator.of", "No navigator above this context"});
  return n;
}

// onUnknownRoute is asked only when onGenerateRoute is unset or returns nothing. The result can be
// null, which push answers with an already completed empty future.
RoutePtr NavigatorState::routeFor(const RouteSettings& s) {
  RoutePtr r;
  if (view().onGenerateRoute) r = view().onGenerateRoute(s);
  if (!r && view().onUnknownRoute) r = view().onUnknownRoute(s);
  if (!r) ErrorReporter::report({"widgets", "Navigator", "No route for \"" + s.name + "\""});
  return r;
}

// The overlay does not exist yet, so the first route's entries are kept in pendingInitial_ for
// build. didAdd follows install because it sets the controller that install creates, and it shows
// the route without a transition.
void NavigatorState::initState() {
  TickerProviderState<Navigator>::initState();
  RoutePtr r = routeFor({view().initialRoute, {}});
  if (!r) return;
  r->navigator_ = this;
  r->install();
  history_.push_back({r, Entry::Life::idle});
  pendingInitial_ = r->overlayEntries();
  r->didAdd();
}

// Routes on their way out are no longer in history_, so both lists have to be disposed.
void NavigatorState::dispose() {
  for (auto& e : history_) e.route->dispose();
  for (auto& r : popping_) r->dispose();
  history_.clear();
  popping_.clear();
}

// The overlay reads its initial entries once, in its initState. Later changes reach it through
// overlay().
ViewPtr NavigatorState::build(BuildContext&) {
  return keyed(overlayKey_, mk<Overlay>(pendingInitial_));
}

OverlayState* NavigatorState::overlay() const { return overlayKey_->currentState(); }

// The topmost route that is not marked as leaving, or null if there is none.
Route* NavigatorState::current() const {
  for (auto it = history_.rbegin(); it != history_.rend(); ++it)
    if (it->life != Entry::Life::popping && it->life != Entry::Life::removing) return it->route.get();
  return nullptr;
}
std::vector<Route*> NavigatorState::history() const {
  std::vector<Route*> out;
  for (auto& e : history_) out.push_back(e.route.get());
  return out;
}
// Null both for the first route and for one that is not in history_.
Route* NavigatorState::routeBelow(const Route* r) const {
  for (size_t i = 1; i < history_.size(); ++i)
    if (history_[i].route.get() == r) return history_[i - 1].route.get();
  return nullptr;
}
Route* NavigatorState::routeAbove(const Route* r) const {
  for (size_t i = 0; i + 1 < history_.size(); ++i)
    if (history_[i].route.get() == r) return history_[i + 1].route.get();
  return nullptr;
}
// Covers routes still animating out as well as those in the history.
bool NavigatorState::isPresent(const Route* r) const {
  for (auto& e : history_)
    if (e.route.get() == r) return true;
  for (auto& p : popping_)
    if (p.get() == r) return true;
  return false;
}

// `r` must already be in history_, because its place is found from the route below it. Until the
// overlay exists, the entries wait in pendingInitial_.
void NavigatorState::insertEntries(Route* r) {
  OverlayEntry* above = nullptr;
  // Above the entries of the route below it.
  if (Route* below = routeBelow(r))
    if (!below->overlayEntries().empty()) above = below->overlayEntries().back().get();
  if (auto* o = overlay()) {
    if (above) o->insertAll(r->overlayEntries(), nullptr, above);
    else o->insertAll(r->overlayEntries());
  } else {
    for (auto& e : r->overlayEntries()) pendingInitial_.push_back(e);
  }
}

// Sends out the current canPop(), so it has to run after history_ has been changed.
void NavigatorState::notifyNavigation() {
  NavigationNotification n;
  n.canHandlePop = canPop();
  if (mounted()) n.dispatch(context());
}

Future<std::any> NavigatorState::push(RoutePtr r) {
  if (!r) {
    Future<std::any> f;
    f.complete({});
    return f;
  }
  // The order matters. `prev` is read before the new route becomes current, navigator_ is set
  // before install needs it for the controller, and the route enters history_ before insertEntries
  // looks up its neighbour. The neighbours and observers are told last, when the new route's
  // animation exists.
  Route* prev = current();
  r->navigator_ = this;
  r->install();
  history_.push_back({r, Entry::Life::pushing});
  insertEntries(r.get());
  r->didPush();
  history_.back().life = Entry::Life::idle;
  if (prev) prev->didChangeNext(r.get());
  r->didChangePrevious(prev);
  for (auto* o : view().observers) o->didPush(r.get(), prev);
  notifyNavigation();
  return r->popped;
}

Future<std::any> NavigatorState::pushNamed(const QString& name, std::any args) { return push(routeFor({name, std::move(args)})); }

Future<std::any> NavigatorState::pushReplacement(RoutePtr r, std::any result, bool instant) {
  Route* old = current();
  RoutePtr keep;
  // The old route leaves the history before the push, so push treats the route beneath it as the
  // previous one. `keep` holds it alive until it is finalized.
  for (auto it = history_.begin(); it != history_.end(); ++it)
    if (it->route.get() == old) {
      keep = it->route;
      history_.erase(it);
      break;
    }
  if (instant) {
    // Must be set before push, since didPush reads it to skip the animation.
    if (auto* t = dynamic_cast<TransitionRoute*>(r.get())) t->skipTransition = true;
  }
  auto f = push(r);
  if (keep) {
    keep->didComplete(result);
    for (auto* o : view().observers) o->didReplace(r.get(), keep.get());
    auto* t = dynamic_cast<TransitionRoute*>(r.get());
    if (instant || !t || t->animation()->isCompleted()) {
      // finalizeRoute ignores routes that are not in popping_, so the old one is listed first.
      popping_.push_back(keep);
      finalizeRoute(keep.get());
    } else {
      // The old route stays visible below until the new one has arrived.
      popping_.push_back(keep);
      auto* raw = keep.get();
      // The listener has to know its own token to remove itself, yet the token exists only after
      // registration. The shared integer is filled in then and read when the listener fires.
      auto token = std::make_shared<int>(0);
      *token = t->animation()->addStatusListener([this, raw, t, token](AnimationStatus s) {
        if (s == AnimationStatus::completed) {
          t->animation()->removeStatusListener(*token);
          finalizeRoute(raw);
        }
      });
    }
  }
  return f;
}

Future<std::any> NavigatorState::pushAndRemoveUntil(RoutePtr r, std::function<bool(Route&)> keepRoute) {
  std::vector<RoutePtr> removed;
  // The predicate is asked about the routes from bottom to top, across the whole history. Rejected
  // routes are only collected here and stay alive in `removed` until the new route is in place.
  for (auto it = history_.begin(); it != history_.end();) {
    if (!keepRoute(*it->route)) {
      removed.push_back(it->route);
      it = history_.erase(it);
    } else {
      ++it;
    }
  }
  auto f = push(r);
  for (auto& x : removed) {
    // Removed routes finish with an empty result and go without an exit animation.
    x->didComplete({});
    for (auto* o : view().observers) o->didRemove(x.get(), nullptr);
    popping_.push_back(x);
    finalizeRoute(x.get());
  }
  return f;
}

Future<std::any> NavigatorState::pushNamedAndRemoveUntil(const QString& name, std::function<bool(Route&)> keep, std::any args) {
  return pushAndRemoveUntil(routeFor({name, std::move(args)}), std::move(keep));
}

// Swaps a route in place, without a transition and at any depth; the neighbours above and below
// are told of the new one. If `old` is not in the history, nothing happens.
void NavigatorState::replace(Route* old, RoutePtr r) {
  for (auto& e : history_) {
    if (e.route.get() != old) continue;
    RoutePtr oldPtr = e.route;
    r->navigator_ = this;
    r->install();
    e.route = r;
    if (auto* o = overlay()) {
      // The new entries go beneath the lowest old one, so they hold the same place in the stack
      // once finalizeRoute removes the old ones.
      OverlayEntry* below = oldPtr->overlayEntries().empty() ? nullptr : oldPtr->overlayEntries().front().get();
      o->insertAll(r->overlayEntries(), below);
    }
    r->didReplace(oldPtr.get());
    if (Route* b = routeBelow(r.get())) b->didChangeNext(r.get());
    if (Route* a = routeAbove(r.get())) a->didChangePrevious(r.get());
    oldPtr->didComplete({});
    for (auto* ob : view().observers) ob->didReplace(r.get(), oldPtr.get());
    popping_.push_back(oldPtr);
    finalizeRoute(oldPtr.get());
    notifyNavigation();
    return;
  }
}

// Pops without asking the guards; maybePop is the call that does. Nothing happens when no route is
// current.
void NavigatorState::pop(std::any result) {
  if (history_.empty()) return;
  Route* top = current();
  if (!top) return;
  // The route used the pop for a local history entry and stays. canPop may have changed all the
  // same, so the notification is still sent.
  if (!top->didPop(result)) {
    notifyNavigation();
    return;
  }
  top->notifyPopInvoked(true);
  RoutePtr keep;
  for (auto it = history_.begin(); it != history_.end(); ++it)
    if (it->route.get() == top) {
      keep = it->route;
      history_.erase(it);
      break;
    }
  // Keeps the route alive during its exit animation and lets finalizeRoute find it.
  popping_.push_back(keep);
  // With the popped route out of history_, this is the route that is uncovered.
  Route* prev = current();
  if (prev) prev->didPopNext(top);
  for (auto* o : view().observers) o->didPop(top, prev);
  auto* t = dynamic_cast<TransitionRoute*>(top);
  // A route with no animation, or one already at rest, gets no later dismissal to finalize it, so
  // that is done here.
  if (!t || t->animation()->isDismissed()) finalizeRoute(top);
  notifyNavigation();
}

// Completes with true if a pop was carried out, even one that only removed a local history entry.
// A refusal tells the pop handlers false and completes with false, while bubble completes with
// false and tells nobody.
Future<bool> NavigatorState::maybePop(std::any result) {
  Future<bool> f;
  Route* top = current();
  if (!top) {
    f.complete(false);
    return f;
  }
  switch (top->popDisposition()) {
    case RoutePopDisposition::doNotPop:
      top->notifyPopInvoked(false);
      f.complete(false);
      return f;
    case RoutePopDisposition::bubble:
      f.complete(false);
      return f;
    case RoutePopDisposition::pop:
      pop(std::move(result));
      f.complete(true);
      return f;
  }
  f.complete(false);
  return f;
}

// The last remaining route can still handle a pop if it would do so internally.
bool NavigatorState::canPop() const {
  Route* top = current();
  if (!top) return false;
  return history_.size() > 1 || top->willHandlePopInternally();
}

void NavigatorState::popUntil(std::function<bool(Route&)> pred) {
  while (Route* top = current()) {
    if (pred(*top)) break;
    size_t before = history_.size();
    pop();
    // The pop removed no route, for example because local history absorbed it, so the loop ends
    // with that route still on top.
    if (history_.size() == before) break;
  }
}

void NavigatorState::removeRoute(Route* r) {
  for (auto it = history_.begin(); it != history_.end(); ++it)
    if (it->route.get() == r) {
      RoutePtr keep = it->route;
      // Read before the erase, while the iterator is still valid. Afterwards routeAbove(below)
      // yields the route that has moved next to it, or null.
      Route* below = it == history_.begin() ? nullptr : std::prev(it)->route.get();
      history_.erase(it);
      keep->didComplete({});
      for (auto* o : view().observers) o->didRemove(keep.get(), below);
      if (below) below->didChangeNext(routeAbove(below));
      popping_.push_back(keep);
      finalizeRoute(keep.get());
      notifyNavigation();
      return;
    }
}

// Ends the life of a route in popping_: removes its entries, detaches routes that still follow its
// animation, and disposes it after the frame. A route not listed there is ignored, so a repeated
// call does nothing.
void NavigatorState::finalizeRoute(Route* r) {
  auto it = std::find_if(popping_.begin(), popping_.end(), [r](auto& p) { return p.get() == r; });
  if (it == popping_.end()) return;
  // This copy keeps the route alive once the list lets go of it, and the callback after the frame
  // takes over that hold.
  RoutePtr keep = *it;
  popping_.erase(it);
  for (auto& e : keep->overlayEntries()) e->remove();
  // No route below may keep following the animation of a route that goes away.
  if (auto* gone = dynamic_cast<TransitionRoute*>(keep.get()))
    for (auto& e : history_)
      if (auto* t = dynamic_cast<TransitionRoute*>(e.route.get()))
        if (static_cast<ProxyAnimation*>(t->secondaryAnimation())->parent() == gone->animation()) t->didChangeNext(routeAbove(t));
  // Dispose after the frame, once its views are gone from the tree.
  Scheduler::instance().addPostFrameCallback([keep](Duration) { keep->dispose(); }, true);
}

// ---------------------------------------------------------------- PopScope

namespace {
// Registers a guard with the enclosing modal route and moves it if that route changes. The guard's
// functions read view() when they are called, so they use the current canPop and onPopInvoked
// without registering again.
class PopScopeState : public State<PopScope> {
 public:
  void didChangeDependencies() override {
    ModalRoute* r = ModalRoute::of(context());
    if (r == route_) return;
    // The token belongs to the old route, so the guard is removed there before route_ and token_
    // are replaced.
    if (route_) route_->removePopGuard(token_);
    route_ = r;
    if (route_)
      token_ = route_->addPopGuard([this] { return !view().canPop || view().canPop(); },
                                   [this](bool did) { if (view().onPopInvoked) view().onPopInvoked(did); });
  }
  void dispose() override {
    // The guard captures `this`, so it must not stay with the route after this state is gone.
    if (route_) route_->removePopGuard(token_);
  }
  ViewPtr build(BuildContext&) override { return view().child; }

 private:
  ModalRoute* route_ = nullptr;
  int token_ = 0;
};
}  // namespace
std::unique_ptr<StateBase> PopScope::createState() const { return std::make_unique<PopScopeState>(); }

// Pushes a dialog route and returns the future for its pop result. Without a navigator the future
// is already completed with an empty value, so the caller does not wait forever.
Future<std::any> showDialog(BuildContext& ctx, std::function<ViewPtr(BuildContext&)> builder, bool dismissible,
                            std::optional<Color> color, QString label, bool useRoot) {
  NavigatorState* nav = Navigator::of(ctx, useRoot);
  if (!nav) {
    Future<std::any> f;
    f.complete({});
    return f;
  }
  auto r = std::make_shared<DialogRoute>(std::move(builder));
  r->barrierDismissible = dismissible;
  r->barrierColor = color;
  r->barrierLabel = label;
  return nav->push(r);
}

}  // namespace tk
