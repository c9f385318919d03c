/*
 * Keeps a stack of routes and mirrors it in an overlay. A route that leaves moves from `history_`
 * to `popping_`, where it stays alive while it animates out, until finalizeRoute takes its entries
 * off the overlay and disposes it after the frame. Pushes, pops and replacements also tell the
 * neighbouring routes and the observers, and then announce whether a pop is possible. A route
 * needs its navigator set and install called before its overlay entries are used.
 */
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/navigator_back.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include <QString>
#include <algorithm>
#include <any>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tk {

std::unique_ptr<StateBase> Navigator::createState() const { return std::make_unique<NavigatorState>(); }
NavigatorState* Navigator::maybeOf(BuildContext& ctx, bool root) {
  if (root) {
    if (auto* r = ctx.findRootAncestorState<NavigatorState>()) return r;
  }
  // The context's own state is checked first, so a navigator's own context yields that navigator
  // and not one further up.
  if (auto* se = dynamic_cast<StatefulElement*>(&ctx.element()))
    if (auto* s = dynamic_cast<NavigatorState*>(se->state())) return s;
  return ctx.findAncestorState<NavigatorState>();
}

// Walks outward from the nearest navigator and stops after `outermost`, which is itself still
// tried. True means a navigator took the request, even if its top route then refuses to pop.
bool popInnermostNavigator(BuildContext& ctx, const NavigatorState* outermost) {
  for (NavigatorState* n = Navigator::maybeOf(ctx); n; n = n->context().findAncestorState<NavigatorState>()) {
    if (n->canPop()) {
      n->maybePop();
      return true;
    }
    if (n == outermost) break;
  }
  return false;
}

// Reports a missing navigator but still returns null, so callers must check.
NavigatorState* Navigator::of(BuildContext& ctx, bool root) {
  auto* n = maybeOf(ctx, root);
  if (!n) ErrorReporter::report({"widgets", "Navigator.of", "No navigator above this context"});
  return n;
}

// onUnknownRoute is asked when the generator is missing or returns null. The result can still be
// null, which push accepts.
RoutePtr NavigatorState::routeFor(const RouteSettings& s) {
  RoutePtr r;
  if (view().onGenerateRoute) r = view().onGenerateRoute(s);
  if (!r && view().onUnknownRoute) r = view().onUnknownRoute(s);
  if (!r) ErrorReporter::report({"widgets", "Navigator", "No route for \"" + s.name + "\""});
  return r;
}

void NavigatorState::initState() {
  TickerProviderState<Navigator>::initState();
  RoutePtr r = routeFor({view().initialRoute, {}});
  if (!r) return;
  r->navigator_ = this;
  r->install();
  history_.push_back({r, Entry::Life::idle});
  // The overlay does not exist before the first build, so the entries wait here and build hands
  // them over.
  pendingInitial_ = r->overlayEntries();
  r->didAdd();
}

void NavigatorState::dispose() {
  for (auto& e : history_) e.route->dispose();
  // Routes still animating out are no longer in `history_`. Finalized ones are in neither list, so
  // they are not disposed twice.
  for (auto& r : popping_) r->dispose();
  history_.clear();
  popping_.clear();
}

ViewPtr NavigatorState::build(BuildContext&) {
  return keyed(overlayKey_, mk<Overlay>(pendingInitial_));
}

OverlayState* NavigatorState::overlay() const { return overlayKey_->currentState(); }
// The topmost route that is not leaving, or null when there is none.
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

Route* NavigatorState::routeBelow(const Route* r) const {
  for (size_t i = 1; i < history_.size(); ++i)
    if (history_[i].route.get() == r) return history_[i - 1].route.get();
  return nullptr;
}

Route* NavigatorState::routeAbove(const Route* r) const {
  // Written as i + 1 < size because size() - 1 would wrap around on an empty history.
  for (size_t i = 0; i + 1 < history_.size(); ++i)
    if (history_[i].route.get() == r) return history_[i + 1].route.get();
  return nullptr;
}

// A route that is animating out still counts as present.
bool NavigatorState::isPresent(const Route* r) const {
  for (auto& e : history_)
    if (e.route.get() == r) return true;
  for (auto& p : popping_)
    if (p.get() == r) return true;
  return false;
}

// The route must already be in `history_`, since its place in the overlay is found through the
// route below it.
void NavigatorState::insertEntries(Route* r) {
  OverlayEntry* above = nullptr;
  // Above the entries of the route below it.
  if (Route* below = routeBelow(r))
    if (!below->overlayEntries().empty()) above = below->overlayEntries().back().get();
  if (auto* o = overlay()) {
    if (above) o->insertAll(r->overlayEntries(), nullptr, above);
    else o->insertAll(r->overlayEntries());
  } else {
    // Before the overlay is built the entries join the initial list, in push order.
    for (auto& e : r->overlayEntries()) pendingInitial_.push_back(e);
  }
}

void NavigatorState::notifyNavigation() {
  NavigationNotification n;
  n.canHandlePop = canPop();
  // Dispatching needs a context, which exists only while mounted.
  if (mounted()) n.dispatch(context());
}

rt::Future<std::any> NavigatorState::push(RoutePtr r) {
  // A null route, as from an unknown name, completes at once with an empty value, so a caller
  // waiting on the result is not left hanging.
  if (!r) {
    rt::Completer<std::any> f;
    f.complete({});
    return f.future();
  }
  // Read before the new route is added, or it would return the new route itself.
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
  return r->popped();
}

rt::Future<std::any> NavigatorState::pushNamed(const QString& name, std::any args) { return push(routeFor({name, std::move(args)})); }
rt::Future<std::any> NavigatorState::pushReplacement(RoutePtr r, std::any result, bool instant) {
  Route* old = current();
  RoutePtr keep;
  for (auto it = history_.begin(); it != history_.end(); ++it)
    if (it->route.get() == old) {
      // Holds the route alive once the history lets go of it. It is erased before the push, so the
      // push sees the route beneath it as the previous one.
      keep = it->route;
      history_.erase(it);
      break;
    }
  if (instant) {
    if (auto* t = dynamic_cast<TransitionRoute*>(r.get())) t->skipTransition = true;
  }
  auto f = push(r);
  if (keep) {
    keep->didComplete(result);
    for (auto* o : view().observers) o->didReplace(r.get(), keep.get());
    auto* t = dynamic_cast<TransitionRoute*>(r.get());
    // With no transition to wait for, or one already finished, no completed status would follow,
    // so the old route goes away now.
    if (instant || !t || t->animation()->isCompleted()) {
      popping_.push_back(keep);
      finalizeRoute(keep.get());
    } else {
      // The old route stays visible below until the new one has arrived.
      popping_.push_back(keep);
      auto* raw = keep.get();
      // The listener's token is known only after registration, yet the listener needs it to remove
      // itself, so both share this cell.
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

// keepRoute is asked about each route from the bottom up. With A, B, C in the history and only A
// kept, pushing D leaves A, D. The removed routes are finalized after the push, so the new entries
// are in the overlay before the old ones go.
rt::Future<std::any> NavigatorState::pushAndRemoveUntil(RoutePtr r, std::function<bool(Route&)> keepRoute) {
  std::vector<RoutePtr> removed;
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
    x->didComplete({});
    for (auto* o : view().observers) o->didRemove(x.get(), nullptr);
    popping_.push_back(x);
    finalizeRoute(x.get());
  }
  return f;
}

rt::Future<std::any> NavigatorState::pushNamedAndRemoveUntil(const QString& name, std::function<bool(Route&)> keep, std::any args) {
  return pushAndRemoveUntil(routeFor({name, std::move(args)}), std::move(keep));
}

void NavigatorState::replace(Route* old, RoutePtr r) {
  for (auto& e : history_) {
    if (e.route.get() != old) continue;
    RoutePtr oldPtr = e.route;
    r->navigator_ = this;
    r->install();
    e.route = r;
    if (auto* o = overlay()) {
      OverlayEntry* below = oldPtr->overlayEntries().empty() ? nullptr : oldPtr->overlayEntries().front().get();
      // The new entries go directly under the old route's lowest one, which keeps their place in
      // the stack. The old entries must therefore still be in the overlay and are removed later by
      // finalizeRoute.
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

void NavigatorState::pop(std::any result) {
  if (history_.empty()) return;
  Route* top = current();
  if (!top) return;
  // False means the route stays, for instance after handling the pop internally. The history is
  // unchanged, but whether a pop is possible may not be.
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
  // From here `popping_` owns the route. Erasing it first also lets current() return the route
  // being revealed.
  popping_.push_back(keep);
  Route* prev = current();
  if (prev) prev->didPopNext(top);
  for (auto* o : view().observers) o->didPop(top, prev);
  auto* t = dynamic_cast<TransitionRoute*>(top);
  // A route whose animation is still running keeps its entries on screen until finalizeRoute is
  // called for it.
  if (!t || t->animation()->isDismissed()) finalizeRoute(top);
  notifyNavigation();
}

// Asks the top route before popping. Both a refusal and `bubble` give false, but only the refusal
// is reported to the route.
rt::Future<bool> NavigatorState::maybePop(std::any result) {
  rt::Completer<bool> f;
  Route* top = current();
  if (!top) {
    f.complete(false);
    return f.future();
  }
  switch (top->popDisposition()) {
    case RoutePopDisposition::doNotPop:
      top->notifyPopInvoked(false);
      f.complete(false);
      return f.future();
    case RoutePopDisposition::bubble:
      f.complete(false);
      return f.future();
    case RoutePopDisposition::pop:
      pop(std::move(result));
      f.complete(true);
      return f.future();
  }
  f.complete(false);
  return f.future();
}

bool NavigatorState::canPop() const {
  Route* top = current();
  if (!top) return false;
  // The last route can still take a pop if it has something of its own to close.
  return history_.size() > 1 || top->willHandlePopInternally();
}

void NavigatorState::popUntil(std::function<bool(Route&)> pred) {
  while (Route* top = current()) {
    if (pred(*top)) break;
    size_t before = history_.size();
    pop();
    // A route that refuses or absorbs the pop leaves the size unchanged, and without this check
    // the loop would not end.
    if (history_.size() == before) break;
  }
}

void NavigatorState::removeRoute(Route* r) {
  for (auto it = history_.begin(); it != history_.end(); ++it)
    if (it->route.get() == r) {
      RoutePtr keep = it->route;
      Route* below = it == history_.begin() ? nullptr : std::prev(it)->route.get();
      history_.erase(it);
      keep->didComplete({});
      for (auto* o : view().observers) o->didRemove(keep.get(), below);
      // Looked up after the erase, so it finds the new neighbour: removing B from A, B, C links A
      // to C. If the top route was removed, it is null.
      if (below) below->didChangeNext(routeAbove(below));
      popping_.push_back(keep);
      finalizeRoute(keep.get());
      notifyNavigation();
      return;
    }
}

void NavigatorState::finalizeRoute(Route* r) {
  auto it = std::find_if(popping_.begin(), popping_.end(), [r](auto& p) { return p.get() == r; });
  // A second call for the same route finds nothing and returns, so late animation callbacks do no
  // harm.
  if (it == popping_.end()) return;
  // Erasing may drop the last other reference, and the route is still needed below.
  RoutePtr keep = *it;
  popping_.erase(it);
  for (auto& e : keep->overlayEntries()) e->remove();
  // No route below may keep following the animation of a route that goes away, neither one that
  // stays nor one still leaving itself (a page popped right after the dialog over it).
  if (auto* gone = dynamic_cast<TransitionRoute*>(keep.get())) {
    auto follows = [gone](Route* r) {
      auto* t = dynamic_cast<TransitionRoute*>(r);
      // A route follows the departing one when its secondary animation is a proxy whose parent is
      // that route's main animation.
      return t && static_cast<ProxyAnimation*>(t->secondaryAnimation())->parent() == gone->animation() ? t : nullptr;
    };
    // Routes that stay are linked to whatever is above them now, while those still leaving follow
    // nothing.
    for (auto& e : history_)
      if (auto* t = follows(e.route.get())) t->didChangeNext(routeAbove(t));
    for (auto& leaving : popping_)
      if (auto* t = follows(leaving.get())) t->didChangeNext(nullptr);
  }
  // Dispose after the frame, once its views are gone from the tree.
  Scheduler::instance().addPostFrameCallback([keep](Duration) { keep->dispose(); }, true);
}

}  // namespace tk
