#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/actions.h"
#include "platform/toolkit/widgets/carried_scopes.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/modal_barrier.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/navigator_back.h"
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/shortcuts.h"
#include "platform/toolkit/widgets/transitions.h"
#include <Qt>
#include <algorithm>
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace tk {

Route::~Route() = default;
void Route::install() { entries_ = createOverlayEntries(); }
void Route::didPush() {}
void Route::didAdd() {}
bool Route::didPop(const std::any& result) {
  if (!localHistory_.empty()) {
    removeLocalHistoryEntry();
    return false;
  }
  didComplete(result);
  return true;
}

void Route::didComplete(const std::any& result) {
  if (!popped_.isCompleted()) popped_.complete(result);
  if (!completed_.isCompleted()) completed_.complete(result);
}

void Route::dispose() {
  disposed_ = true;
  entries_.clear();
}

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

bool Route::isActive() const {
  if (!navigator_) return false;
  auto h = navigator_->history();
  return std::find(h.begin(), h.end(), this) != h.end();
}

int Route::addLocalHistoryEntry(std::function<void()> onRemove) {
  int token = nextHistory_++;
  localHistory_.emplace_back(token, std::move(onRemove));
  if (auto* m = dynamic_cast<ModalRoute*>(this)) m->changedInternalState();
  return token;
}

void Route::removeLocalHistoryEntry() {
  if (localHistory_.empty()) return;
  removeLocalHistoryEntry(localHistory_.back().first);
}

void Route::removeLocalHistoryEntry(int token) {
  auto it = std::find_if(localHistory_.begin(), localHistory_.end(), [token](auto& e) { return e.first == token; });
  if (it == localHistory_.end()) return;
  auto f = std::move(it->second);
  localHistory_.erase(it);
  if (f) f();
  if (auto* m = dynamic_cast<ModalRoute*>(this)) m->changedInternalState();
}

int Route::addPopGuard(std::function<bool()> canPop, std::function<void(bool)> onPopInvoked) {
  guards_.push_back({nextGuard_, std::move(canPop), std::move(onPopInvoked)});
  return nextGuard_++;
}

void Route::removePopGuard(int token) {
  std::erase_if(guards_, [token](auto& g) { return g.token == token; });
}

void Route::notifyPopInvoked(bool didPop) {
  auto copy = guards_;
  if (didPop) {
    for (auto& g : copy)
      if (g.onPopInvoked) guarded("widgets", "in a pop handler", [&] { g.onPopInvoked(true); });
    return;
  }
  // One back, one answer: the innermost guard that refuses handles it. A guard registers as its
  // scope mounts, so one inside another (a list's selection inside its page) comes later.
  const Guard* handler = nullptr;
  for (auto& g : copy)
    if (g.canPop && !g.canPop()) handler = &g;
  if (handler && handler->onPopInvoked) guarded("widgets", "in a pop handler", [&] { handler->onPopInvoked(false); });
}

TransitionRoute::~TransitionRoute() = default;
std::unique_ptr<AnimationController> TransitionRoute::createAnimationController() {
  auto c = std::make_unique<AnimationController>(navigator_, transitionDuration);
  c->reverseDuration = reverseTransitionDuration;
  return c;
}

void TransitionRoute::install() {
  controller_ = createAnimationController();
  secondary_ = std::make_unique<ProxyAnimation>();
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
  if (skipTransition) return controller_->setValue(1);
  if (auto sim = createSimulation(true)) controller_->animateWith(std::move(sim));
  else if (transitionDuration.count() == 0) controller_->setValue(1);
  else controller_->forward();
}

void TransitionRoute::didAdd() { controller_->setValue(1); }
void TransitionRoute::didReplace(Route*) { controller_->setValue(1); }
bool TransitionRoute::didPop(const std::any& result) {
  if (!Route::didPop(result)) return false;
  if (skipTransition || controller_->value() == 0) controller_->setValue(0);
  else if (auto sim = createSimulation(false)) controller_->animateBackWith(std::move(sim));
  else controller_->reverse();
  return true;
}

// The route above leaving still moves this one only when the two may transition.
void TransitionRoute::didPopNext(Route* next) { followNext(next); }
void TransitionRoute::didChangeNext(Route* next) { followNext(next); }

void TransitionRoute::followNext(Route* next) {
  auto* t = dynamic_cast<TransitionRoute*>(next);
  secondary_->setParent(t && canTransitionTo(t) && t->canTransitionFrom(this) ? t->animation() : nullptr);
}

void TransitionRoute::dispose() {
  if (controller_) {
    controller_->removeStatusListener(statusToken_);
    controller_->dispose();
  }
  if (secondary_) secondary_->setParent(nullptr);
  Route::dispose();
}

namespace {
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
      return mk<IgnorePointer>(r->buildFlexibleTransitions(c, child), leaving);
    }, p);
    ViewPtr body = mk<RepaintBoundary>(transitions);
    // A page of a navigator inside another (a tab's pages beside the rail, a sheet's pages) hands
    // Tab at its edges to what is around it; other routes keep it inside.
    const bool nestedPage = dynamic_cast<PageRoute*>(r) && r->navigator() &&
                            r->navigator()->context().findAncestorState<NavigatorState>();
    r->focusScope.traversalEdgeLoops = !nestedPage;
    auto scope = mk<FocusScope>(body, &r->focusScope);
    scope->debugLabel = "route " + r->settings.name;
    ViewPtr scoped = scope;
    if (r->barrierDismissible) {
      // Escape dismisses; the shortcut sits above the route's scope so that keys from inside reach it.
      // A navigator inside the route (a sheet's pages) goes back first.
      auto dismiss = std::make_shared<DismissIntent>();
      scoped = mk<Actions>(std::map<std::type_index, ActionPtr>{action<DismissIntent>([r](const DismissIntent&) {
                             NavigatorState* nav = r->navigator();
                             if (!nav) return;
                             FocusNode* focus = FocusManager::instance().primaryFocus();
                             if (focus && focus->context && r->focusScope.hasFocus() && popInnermostNavigator(*focus->context, nav)) return;
                             nav->maybePop();
                           })},
                           mk<Shortcuts>(std::vector<std::pair<ShortcutActivator, IntentPtr>>{{SingleActivator{Qt::Key_Escape}, dismiss}}, scope));
    }
    SemanticsConfiguration sc;
    sc.scopesRoute = true;
    sc.isSemanticBoundary = true;
    return carriedScopesOf(*r).wrap(mk<RouteScope>(r, r->isCurrent(), generation, mk<Semantics>(sc, scoped)));
  }
};

std::unique_ptr<StateBase> ModalScope::createState() const { return std::make_unique<ModalScopeState>(); }
}  // namespace

ModalRoute* ModalRoute::of(BuildContext& ctx) {
  auto* s = ctx.dependOn<RouteScope>();
  return s ? s->route : nullptr;
}

ViewPtr ModalRoute::buildModalBarrier() {
  if (!barrierColor && !barrierDismissible && barrierLabel.isEmpty()) {
    auto b = mk<ModalBarrier>();
    b->dismissible = false;
    return b;
  }
  auto* self = this;
  return AnimatedModalBarrier(animation(), barrierColor, barrierDismissible, barrierLabel, [self] { self->dismissFromBarrier(); });
}

void ModalRoute::dismissFromBarrier() {
  if (navigator() && isCurrent()) navigator()->maybePop();
}

std::vector<OverlayEntryPtr> ModalRoute::createOverlayEntries() {
  auto* self = this;
  barrier_ = std::make_shared<OverlayEntry>([self](BuildContext&) -> ViewPtr {
    // A route on its way out lets presses through to what it uncovers: they are not dismissals. The
    // rest of the gesture that closed it is held where it began (the binding's gesture hold).
    auto barrier = mk<ListenableBuilder>(self->animation(), [self](BuildContext&, const ViewPtr& child) -> ViewPtr {
      const AnimationStatus s = self->animation()->status();
      return mk<IgnorePointer>(child, s == AnimationStatus::reverse || s == AnimationStatus::dismissed);
    }, self->buildModalBarrier());
    return carriedScopesOf(*self).wrap(barrier);
  });
  page_ = std::make_shared<OverlayEntry>([self](BuildContext&) -> ViewPtr { return mk<ModalScope>(self); }, false, maintainState);
  return {barrier_, page_};
}

namespace {
std::vector<std::pair<std::type_index, std::unique_ptr<ScopeCarrier>>>& carriers() {
  static std::vector<std::pair<std::type_index, std::unique_ptr<ScopeCarrier>>> c;
  return c;
}
const ScopeCarrier* carrierOf(std::type_index t) {
  for (auto& [type, carrier] : carriers())
    if (type == t) return carrier.get();
  return nullptr;
}
// The scopes each route carries, by the route's life: a route's address may be taken again.
struct Carried {
  const ModalRoute* route;
  std::weak_ptr<const bool> life;
  CapturedScopes scopes;
};
std::vector<Carried>& carriedByRoute() {
  static std::vector<Carried> c;
  return c;
}
}  // namespace

void carryScopesOfType(std::type_index type, ScopeCarrier carrier) {
  if (carrierOf(type)) return;
  carriers().emplace_back(type, std::make_unique<ScopeCarrier>(std::move(carrier)));
}

CapturedScopes CapturedScopes::capture(BuildContext& from, BuildContext& to) {
  CapturedScopes out;
  if (carriers().empty()) return out;
  std::vector<std::type_index> seen;
  for (Element* e = &from.element(); e; e = e->parent()) {
    const auto* v = dynamic_cast<const InheritedView*>(&e->view());
    if (!v) continue;
    const std::type_index type(typeid(*v));
    const ScopeCarrier* carrier = carrierOf(type);
    // Only the nearest of a kind counts, and only one the navigator's own subtree lacks.
    if (!carrier || std::find(seen.begin(), seen.end(), type) != seen.end()) continue;
    seen.push_back(type);
    if (to.inheritedElementOf(type) == e) continue;
    out.scopes_.push_back({e->viewPtr(), carrier});
  }
  return out;
}

ViewPtr CapturedScopes::wrap(ViewPtr child) const {
  for (const Held& h : scopes_) child = (*h.carrier)(static_cast<const InheritedView&>(*h.view), std::move(child));
  return child;
}

void carryScopesFrom(ModalRoute& route, BuildContext& from, NavigatorState& nav) {
  auto& all = carriedByRoute();
  std::erase_if(all, [&route](const Carried& c) { return c.life.expired() || c.route == &route; });
  CapturedScopes scopes = CapturedScopes::capture(from, nav.context());
  if (!scopes.empty()) all.push_back({&route, route.lifeToken(), std::move(scopes)});
}

CapturedScopes carriedScopesOf(const ModalRoute& route) {
  for (const Carried& c : carriedByRoute())
    if (c.route == &route && !c.life.expired()) return c.scopes;
  return {};
}

void ModalRoute::setOffstage(bool o) {
  if (o == offstage_) return;
  offstage_ = o;
  changedInternalState();
}

void ModalRoute::changedInternalState() {
  if (page_) page_->markNeedsBuild();
  if (barrier_) barrier_->markNeedsBuild();
}

void ModalRoute::didPush() {
  TransitionRoute::didPush();
  if (!requestFocus) return;
  // Focus moves into the new route once it is in the tree.
  // The route may be removed and destroyed before the frame ends: the callback holds its life token.
  auto* scope = &focusScope;
  Scheduler::instance().addPostFrameCallback([scope, life = lifeToken()](Duration) {
    if (life.expired()) return;
    if (scope->parent()) {
      if (FocusNode* c = scope->focusedChild()) c->requestFocus();
      else FocusManager::instance().setPrimaryFocus(scope);
    }
  }, true);
}

void ModalRoute::didAdd() {
  TransitionRoute::didAdd();
}

namespace {
// Whether the keyboard is nowhere, or on a scope around `scope`: what a popped route leaves
// behind, so that a route it should come back to still has to take it.
bool keyboardAround(const FocusScopeNode& scope) {
  FocusNode* primary = FocusManager::instance().primaryFocus();
  if (!primary) return true;
  for (FocusNode* p = scope.parent(); p; p = p->parent())
    if (p == primary) return true;
  return false;
}
}  // namespace

bool ModalRoute::didPop(const std::any& result) {
  bool popped = TransitionRoute::didPop(result);
  // A current route popped before the keyboard came back to it from one above (a sheet closed
  // with the dialog that asked about it) hands the keyboard on as if it had it.
  const bool had = focusScope.hasFocus();
  hadFocusAtPop_ = popped && (had || (isCurrent() && focusScope.parent() && keyboardAround(focusScope)));
  if (popped && had) focusScope.unfocus();
  return popped;
}

void ModalRoute::receiveTransitionFrom(Route* next) {
  auto* m = dynamic_cast<ModalRoute*>(next);
  // Routes lending the same motion already move each other through their own secondary motion.
  bool lends = m && m->delegatedTransition && canTransitionTo(m) && m->canTransitionFrom(this) &&
               !(m->delegatedTransition == delegatedTransition);
  received_ = lends ? m->delegatedTransition : DelegatedTransitionBuilder();
}

void ModalRoute::didChangeNext(Route* next) {
  receiveTransitionFrom(next);
  TransitionRoute::didChangeNext(next);
  changedInternalState();
}

void ModalRoute::didPopNext(Route* next) {
  receiveTransitionFrom(next);
  TransitionRoute::didPopNext(next);
  changedInternalState();
  // The keyboard comes back here from a popped route that had it, or keys (Escape) reach nothing.
  // After the frame: this route is focusable again once it is no longer covered; what took the
  // keyboard meanwhile (a route pushed at once) keeps it.
  auto* m = dynamic_cast<ModalRoute*>(next);
  if (!m || !m->hadFocusAtPop_ || !requestFocus) return;
  auto* scope = &focusScope;
  Scheduler::instance().addPostFrameCallback([this, scope, life = lifeToken()](Duration) {
    if (life.expired() || !isCurrent() || !scope->parent()) return;
    // Only where the pop left it: nowhere, or on a scope around this route.
    if (!keyboardAround(*scope)) return;
    if (FocusNode* c = scope->focusedChild()) c->requestFocus();
    else FocusManager::instance().setPrimaryFocus(scope);
  }, true);
}

bool ModalRoute::popGestureEnabled() const {
  if (!navigator_ || !isCurrent() || isFirst() || willHandlePopInternally()) return false;
  if (auto* p = dynamic_cast<const PageRoute*>(this); p && p->fullscreenDialog) return false;
  if (popDisposition() == RoutePopDisposition::doNotPop) return false;
  if (animation()->status() != AnimationStatus::completed) return false;
  if (secondaryAnimation()->status() != AnimationStatus::dismissed) return false;
  return !navigator_->userGestureInProgress.value();
}

ViewPtr ModalRoute::buildFlexibleTransitions(BuildContext& ctx, ViewPtr child) {
  if (!received_) return buildTransitions(ctx, animation(), secondaryAnimation(), std::move(child));
  ViewPtr own = buildTransitions(ctx, animation(), &stillSecondary_, std::move(child));
  DelegatedTransitionBuilder lent = received_;
  ViewPtr v = lent(ctx, animation(), secondaryAnimation(), own);
  return v ? v : own;
}

ViewPtr PageRouteBuilder::buildTransitions(BuildContext& ctx, Animation* a, Animation* s, ViewPtr child) {
  if (transitionsBuilder) return transitionsBuilder(ctx, a, s, child);
  return FadeTransition(a, child);
}

}  // namespace tk
