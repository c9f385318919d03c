/*
 * Drives a card page's motion and publishes the state that must change in step with it. Pushes and
 * pops end in settleTo, which runs the route's controller on a spring; listeners set up at install
 * turn each animation change into new bar items and, on status changes, a new decision on painting
 * from a snapshot. When the route above changes, this route moves its listeners to that one and
 * copies what the transition needs into notifiers of its own. cardBuildTransitions hands those
 * notifiers to the transition view. Install must come before and dispose after all of this, as
 * dispose removes the listeners. KeyboardInsetHold, wrapped around the page's content, overrides
 * the media query below it.
 */
#include "tessel_ui/shell/card_route.h"

#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/semantics.h"
#include "tessel_ui/shell/page_route_scope.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/theme_data.h"

namespace tessel {

const tk::DelegatedTransitionBuilder& cardRouteMotion() {
  static const tk::DelegatedTransitionBuilder b = [](tk::BuildContext&, tk::Animation*, tk::Animation*, tk::ViewPtr) -> tk::ViewPtr {
    return nullptr;
  };
  return b;
}

CardRoute::CardRoute() = default;
CardRoute::~CardRoute() = default;

tk::BorderRadius CardRoute::cardRadiusOf(tk::BuildContext& ctx) { return displayRadiusOf(ctx); }
Color CardRoute::restingFillOf(tk::BuildContext& ctx) { return pageSurfaceColorOf(*Theme::of(ctx)->colorScheme()); }

// Without a velocity the speed scales with the distance left: at the header's factor of 9, a page
// at 0.4 heading for 0 starts at -3.6. The target also picks the direction of the run, which
// matters because hasCome and the snapshot rules read the animation's status.
rt::Future<bool> CardRoute::settleTo(double target, std::optional<double> velocity) {
  tk::AnimationController* c = cardSelf().controller();
  double v = c->value();
  double speed = velocity.value_or((target - v) * kDefaultSettleSpeed);
  auto spring = std::make_shared<tk::SpringSimulation>(pushSpring(), v, target, speed, kSettleTolerance, true);
  auto sim = std::make_shared<ArrivingSimulation>(spring, v, target);
  return target >= 1.0 ? c->animateWith(sim) : c->animateBackWith(sim);
}

// Going forward, 0 is not yet come but 0.01 is; in reverse, exactly 1.0 still counts but 0.99 no
// longer does. The page's items therefore switch at the very start of either motion, not at its
// end. A null animation counts as not come.
bool CardRoute::hasCome(const tk::Animation* a) {
  if (!a) return false;
  switch (a->status()) {
    case tk::AnimationStatus::dismissed: return false;
    case tk::AnimationStatus::forward: return a->value() > 0;
    case tk::AnimationStatus::reverse: return a->value() == 1.0;
    case tk::AnimationStatus::completed: return true;
  }
  return false;
}

bool CardRoute::isDragBackActive() const {
  auto* d = dynamic_cast<const DragBackRoute*>(this);
  return d && d->dragBackActive();
}

// Under a receding route above, only the secondary animation decides: at 0.3 going forward the
// items are hidden, at 0.3 in reverse they are shown again. They stay lifted and moving until that
// animation is dismissed, even while it rests at its end. Otherwise the page must have come itself
// and not be covered.
BarItems CardRoute::computeBarItems() {
  tk::ModalRoute& self = cardSelf();
  tk::Animation* own = self.animation();
  tk::Animation* secondary = self.secondaryAnimation();
  BarItems b;
  if (recedes_.value() && secondary && !secondary->isDismissed()) {
    b.lifted = true;
    b.moving = true;
    b.shown = !hasCome(secondary);
    if (CardRoute* next = nextCard()) b.tracking = next->barItemsUncovering();
    return b;
  }
  b.moving = (own && own->isAnimating()) || (secondary && secondary->isAnimating()) || isDragBackActive();
  b.shown = hasCome(own) && !hasCome(secondary);
  return b;
}

BarItems CardRoute::updateBarItems() {
  BarItems b = computeBarItems();
  barItems_.setValue(b);
  return b;
}

// Works from statuses, not values, so it need not run on every frame. If either animation is
// missing, the controller keeps its current setting.
void CardRoute::updateMotionSnapshot() {
  tk::ModalRoute& self = cardSelf();
  tk::Animation* own = self.animation();
  tk::Animation* secondary = self.secondaryAnimation();
  if (!own || !secondary) return;
  bool gesture = userGesture_ && userGesture_->value();
  bool coverMoving = !glass_ && sheetCover_ && sheetCover_->isAnimating();
  bool allowed = coverMoving;
  if (!allowed) {
    // A receding page may use its snapshot in both directions of the covering motion. A shifting
    // page may use it while being covered, but not while being uncovered, unless it is leaving or
    // being dragged itself.
    if (recedes_.value()) {
      allowed = own->isCompleted() && secondary->isAnimating();
    } else {
      bool pushedAbove = secondary->status() == tk::AnimationStatus::forward && !gesture;
      bool leavingOrDragged = own->isAnimating() && (own->status() == tk::AnimationStatus::reverse || gesture);
      allowed = pushedAbove || (snapshotWhileLeaving() && (leavingOrDragged || isDragBackActive()));
    }
  }
  motionSnapshot_.setAllowSnapshotting(allowed && motionSnapshotsEnabled());
}

// Switching off first matters: updateMotionSnapshot alone would set true over true and leave the
// old capture in place.
void CardRoute::retakeSnapshot() {
  if (motionSnapshot_.allowSnapshotting()) motionSnapshot_.setAllowSnapshotting(false);
  updateMotionSnapshot();
}

void CardRoute::handleStatus() {
  updateBarItems();
  updateMotionSnapshot();
}

void CardRoute::cardInstall() {
  tk::ModalRoute& self = cardSelf();
  installed_ = true;
  // The value listener refreshes just the bar items, because hasCome depends on the value. Tokens
  // are stored as value listener first, status listener second; cardDispose relies on that order.
  for (tk::Animation* a : {static_cast<tk::Animation*>(self.animation()), self.secondaryAnimation()}) {
    if (!a) continue;
    int v = a->addListener([this] { updateBarItems(); });
    int s = a->addStatusListener([this](tk::AnimationStatus) { handleStatus(); });
    ownTokens_.push_back({a, {v, s}});
  }
  recedesToken_ = recedes_.addListener([this] {
    updateMotionSnapshot();
    updateBarItems();
  });
  if (tk::NavigatorState* nav = self.navigator()) {
    userGesture_ = &nav->userGestureInProgress;
    userGestureToken_ = userGesture_->addListener([this] { handleStatus(); });
  }
  sheetCover_ = coverOf(&self);
  sheetCoverToken_ = sheetCover_->addStatusListener([this](tk::AnimationStatus) { updateMotionSnapshot(); });
  updateBarItems();
}

void CardRoute::cardDidPush() {
  // An instant replacement stands at its end already.
  auto* t = dynamic_cast<tk::TransitionRoute*>(&cardSelf());
  if (t && t->skipTransition) return;
  settleTo(1.0);
}

// The velocity is sampled before lower runs, since the lower layer may alter the controller. A pop
// at 0.4 while still moving up at 2 settles to 0 starting from +2; a page at rest passes no
// velocity and gets settleTo's default. If lower refuses the pop, nothing is animated.
bool CardRoute::cardDidPop(const std::function<bool()>& lower) {
  tk::AnimationController* c = cardSelf().controller();
  // A pop during the push continues from where the page is, at the speed it has.
  std::optional<double> velocity;
  if (c->isAnimatingNow()) velocity = c->velocity();
  if (!lower()) return false;
  if (isDragBackActive()) return true;  // the drag back settles the route itself
  if (c->status() != tk::AnimationStatus::dismissed) settleTo(0.0, velocity);
  return true;
}

// The transition holds a pointer to coveringOverdrag_, so the value is copied rather than the
// pointer swapped when the route above changes. Without a draggable route above it falls back to
// 0.
void CardRoute::copyOverdrag() { coveringOverdrag_.setValue(nextOverdrag_ ? nextOverdrag_->value() : 0.0); }

// True only while the next card is opaque, does not recede this page and is not itself being
// covered. If another card moves over the next one, its secondary animation leaves dismissed and
// this turns false, until it is dismissed again.
void CardRoute::syncCoveredByOpaque() {
  bool v = false;
  if (CardRoute* card = nextCard()) {
    tk::ModalRoute& next = card->cardSelf();
    tk::Animation* s = next.secondaryAnimation();
    v = next.opaque() && !nextCard_->recedesBelow() && (!s || s->isDismissed());
  }
  coveredByOpaque_.setValue(v);
}

// An expired life token means the pointers dangle, so they are dropped without being used.
// Pointers and tokens are cleared in either case, which makes a repeated call do nothing.
void CardRoute::unlistenNext() {
  if (nextLife_.expired()) {
    // Gone with its notifiers and their listeners.
    nextOverdrag_ = nullptr;
    nextSecondary_ = nullptr;
  }
  if (nextOverdrag_ && nextOverdragToken_) const_cast<tk::ValueNotifier<double>*>(nextOverdrag_)->removeListener(nextOverdragToken_);
  nextOverdrag_ = nullptr;
  nextOverdragToken_ = 0;
  if (nextSecondary_ && nextSecondaryToken_) nextSecondary_->removeStatusListener(nextSecondaryToken_);
  nextSecondary_ = nullptr;
  nextSecondaryToken_ = 0;
}

// The old listeners must go before nextLife_ is overwritten, because unlistenNext checks the old
// route's token. An inactive route treats next as null here, while lower still receives the route
// the caller passed. The snapshot is retaken last, so that it is judged on the state lower leaves
// behind.
void CardRoute::cardDidChangeNext(tk::Route* next, const std::function<void()>& lower) {
  tk::ModalRoute& self = cardSelf();
  if (!self.isActive()) next = nullptr;
  auto* card = dynamic_cast<CardRoute*>(next);
  unlistenNext();
  nextCard_ = card;
  nextLife_ = next ? next->lifeToken() : std::weak_ptr<const bool>();
  if (auto* d = dynamic_cast<DragBackRoute*>(next)) {
    nextOverdrag_ = d->dragBackOverdrag();
    nextOverdragToken_ = const_cast<tk::ValueNotifier<double>*>(nextOverdrag_)->addListener([this] { copyOverdrag(); });
  }
  copyOverdrag();
  if (card) {
    nextSecondary_ = card->cardSelf().secondaryAnimation();
    if (nextSecondary_) nextSecondaryToken_ = nextSecondary_->addStatusListener([this](tk::AnimationStatus) { syncCoveredByOpaque(); });
    // Set only for a card above; with no card there, recedes_ keeps its last value.
    recedes_.setValue(card->recedesBelow());
  }
  syncCoveredByOpaque();
  lower();
  retakeSnapshot();
}

void CardRoute::cardDidPopNext() { retakeSnapshot(); }

// Runs before the base class disposes, while the animations listened to still exist. The flag
// makes a second call, or one without an install, return at once. Listeners come off before the
// notifiers are disposed.
void CardRoute::cardDispose() {
  if (!installed_) return;
  installed_ = false;
  for (auto& [a, t] : ownTokens_) {
    a->removeListener(t.first);
    a->removeStatusListener(t.second);
  }
  ownTokens_.clear();
  if (userGesture_ && userGestureToken_) userGesture_->removeListener(userGestureToken_);
  userGesture_ = nullptr;
  if (sheetCover_ && sheetCoverToken_) sheetCover_->removeStatusListener(sheetCoverToken_);
  sheetCover_ = nullptr;
  releaseCoverOf(&cardSelf());
  unlistenNext();
  recedes_.removeListener(recedesToken_);
  coveringOverdrag_.dispose();
  recedes_.dispose();
  coveredByOpaque_.dispose();
  barItems_.dispose();
  motionSnapshot_.dispose();
}

tk::ViewPtr CardRoute::snapshotWhileMoving(tk::BuildContext& ctx, tk::ViewPtr child) {
  // Must be set before updateMotionSnapshot, whose sheet cover rule applies only without glass.
  glass_ = LiquidGlassScope::of(ctx);
  updateMotionSnapshot();
  auto v = tk::mk<tk::SnapshotView>(&motionSnapshot_, tk::mk<LiquidGlassHost>(glass_, std::move(child)));
  v->mode = tk::SnapshotMode::permissive;
  v->autoresize = true;
  return v;
}

// The snapshot sits inside the transition, so the moving frame is applied to the captured page,
// and the drag detector wraps both. The view receives pointers to this route's notifiers, which
// the route must therefore outlive.
tk::ViewPtr CardRoute::cardBuildTransitions(tk::BuildContext& ctx, tk::Animation* animation, tk::Animation* secondary,
                                            tk::ViewPtr child) {
  auto* drag = dynamic_cast<DragBackRoute*>(this);
  auto v = cardTransitionIn(ctx, animation, secondary, snapshotWhileMoving(ctx, std::move(child)));
  v->overdrag = drag ? drag->dragBackOverdrag() : zeroOverdrag();
  v->coveringOverdrag = &coveringOverdrag_;
  v->radius = cardRadiusOf(ctx);
  v->fill = restingFillOf(ctx);
  v->recedes = &recedes_;
  v->coveredByOpaque = &coveredByOpaque_;
  if (drag) return drag->dragBackDetector(v);
  return v;
}

// Passing no animation of its own leaves the covering motion as the only one; no drag detector is
// added.
tk::ViewPtr CardRoute::coveredTransition(tk::BuildContext& ctx, tk::Animation* animation, tk::ViewPtr child) {
  auto v = cardTransitionIn(ctx, nullptr, animation, snapshotWhileMoving(ctx, std::move(child)));
  v->overdrag = zeroOverdrag();
  v->coveringOverdrag = &coveringOverdrag_;
  v->fill = Color();
  v->recedes = &recedes_;
  v->coveredByOpaque = &coveredByOpaque_;
  return v;
}

// ---------------------------------------------------------------------------------------------

CardPageRoute::CardPageRoute(std::function<tk::ViewPtr(tk::BuildContext&)> b, tk::RouteSettings s)
    : CardRouteMixin(std::move(s)), builder(std::move(b)) {
  transitionDuration = cardTransitionDuration;
  reverseTransitionDuration = cardTransitionDuration;
}

// The hold sits above the page's content, so what the builder's views read from the media query is
// already the held inset.
tk::ViewPtr CardPageRoute::buildPage(tk::BuildContext& ctx, tk::Animation*, tk::Animation*) {
  tk::SemanticsConfiguration sc;
  sc.scopesRoute = true;
  sc.explicitChildNodes = true;
  return tk::mk<tk::Semantics>(sc, tk::mk<KeyboardInsetHold>(scopePageRoute(this, builder(ctx))));
}

// ---------------------------------------------------------------------------------------------

namespace {
struct Insets {
  double padding = 0, viewInset = 0;
  bool operator==(const Insets&) const = default;
};

// Each build compares the live insets with those last handed to the page and decides whether to
// keep the older ones. A focus change rebuilds only during a hold, since gaining the focus is what
// can end it early.
class KeyboardInsetHoldState : public tk::State<KeyboardInsetHold> {
 public:
  // Every move of the primary focus counts, also one between two nodes below the enclosing one.
  void initState() override { token_ = tk::FocusManager::instance().changes.addListener([this] { handleFocusChange(); }); }
  void dispose() override {
    tk::FocusManager::instance().changes.removeListener(token_);
    token_ = 0;
    focus_ = nullptr;
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    focus_ = tk::Focus::maybeOf(ctx);
    const tk::MediaQueryData& data = tk::MediaQuery::of(ctx);
    Insets live{data.padding.bottom, data.viewInsets.bottom};
    // Has to run before held_ and current_ are overwritten, as it reads both from the previous
    // build.
    std::optional<Insets> held = nextHeld(ctx, live);
    held_ = held;
    current_ = held.value_or(live);
    // Always one shape, so the page keeps its state when a hold starts or ends.
    tk::MediaQueryData d = data;
    if (held) {
      d.padding.bottom = held->padding;
      d.viewInsets.bottom = held->viewInset;
    }
    return tk::mk<tk::MediaQuery>(d, view().child);
  }

 private:
  // The walk starts at the parent, so the enclosing node holding the focus itself does not count,
  // nor does a focused scope.
  bool hasFocusInside() const {
    tk::FocusNode* p = tk::FocusManager::instance().primaryFocus();
    if (!p || p->isScope() || !focus_) return false;
    for (tk::FocusNode* n = p->parent(); n; n = n->parent())
      if (n == focus_) return true;
    return false;
  }
  void handleFocusChange() {
    if (held_ && hasFocusInside() && mounted()) setState();
  }
  // Say an inactive page was last built with an inset of 300. The keyboard falling to 120 gives
  // 120, and rising again to 200 keeps 120. If the page then becomes active at 200 without the
  // focus, the hold stays until the live inset is back at 120 or less. An active page with no hold
  // simply follows the live insets.
  std::optional<Insets> nextHeld(tk::BuildContext& ctx, Insets live) {
    if (hasFocusInside()) return std::nullopt;  // the page that owns the keyboard follows it
    tk::ModalRoute* route = tk::ModalRoute::of(ctx);
    bool active = (!route || route->isCurrent()) && PageActivityScope::isActiveOf(ctx);
    std::optional<Insets> reference = held_;
    if (!reference && !active) reference = current_;
    if (reference && live.viewInset > reference->viewInset) return reference;  // the inset may not grow
    if (!active) return live;  // an inactive page follows the keyboard down, never up
    return std::nullopt;
  }
  tk::FocusNode* focus_ = nullptr;
  int token_ = 0;
  // The insets the last build passed on, held or live; a page that turns inactive starts its hold
  // from them.
  Insets current_;
  std::optional<Insets> held_;
};
}  // namespace

std::unique_ptr<tk::StateBase> KeyboardInsetHold::createState() const { return std::make_unique<KeyboardInsetHoldState>(); }

}  // namespace tessel
