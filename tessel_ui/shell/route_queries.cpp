/*
 * Finds the routes that carry a view by climbing from navigator to navigator, and turns their
 * state into a yes-or-no answer or a future. routesCarrying climbs out of sheet page navigators,
 * sheetHostOf out of tab navigators. Waits are layered: whenRouteSettled takes the carrying routes
 * one after another, waits frame by frame until each is onstage, then leaves its animation to
 * whenStill. RootPageRoute uses sheetHostOf to pick the cover whose status switches the snapshot
 * of StillUnderSheet on and off.
 */
#include "tessel_ui/shell/route_queries.h"

#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/snapshot.h"
#include "tessel_ui/shell/page_route_scope.h"
#include "tessel_ui/theme/kit_scopes.h"

#include <qcoro/qcorotask.h>

namespace tessel {

const std::shared_ptr<tk::GlobalKey<tk::NavigatorState>>& rootNavigatorKey() {
  static const auto key = tk::globalKey<tk::NavigatorState>("root navigator");
  return key;
}

bool SheetPagesNavigator::is(tk::NavigatorState* nav) {
  return nav && dynamic_cast<const SheetPagesNavigator*>(&nav->view()) != nullptr;
}

bool TabPagesNavigator::is(tk::NavigatorState* nav) {
  return nav && dynamic_cast<const TabPagesNavigator*>(&nav->view()) != nullptr;
}

// `route` only moves up once a carrying route is found, so the result is null just for null input.
// A route whose navigator is gone or unmounted is returned as it stands.
tk::ModalRoute* sheetHostOf(tk::ModalRoute* route) {
  while (route) {
    tk::NavigatorState* nav = route->navigator();
    if (!nav || !nav->mounted() || !TabPagesNavigator::is(nav)) break;
    tk::ModalRoute* above = routeOf(nav->context());
    if (!above) break;
    route = above;
  }
  return route;
}

// The climb ends at the first navigator that is not a SheetPagesNavigator, with that navigator's
// route still included: a page in a paged sheet on the root navigator yields the page route, then
// the sheet's route.
std::vector<tk::ModalRoute*> routesCarrying(tk::BuildContext& ctx) {
  std::vector<tk::ModalRoute*> out;
  tk::ModalRoute* route = routeOf(ctx);
  while (route) {
    out.push_back(route);
    tk::NavigatorState* nav = route->navigator();
    if (!nav || !nav->mounted() || !SheetPagesNavigator::is(nav)) break;
    // Climb out of the sheet to the route that carries its navigator.
    route = routeOf(nav->context());
  }
  return out;
}

bool isRouteArriving(tk::BuildContext& ctx) {
  for (tk::ModalRoute* r : routesCarrying(ctx))
    if (r->offstage() || (r->animation() && r->animation()->isAnimating())) return true;
  return false;
}

rt::Future<void> whenStill(tk::Animation* animation) {
  rt::Completer<void> done;
  if (!animation || !animation->isAnimating()) {
    // A still animation may send no further status, so a listener could wait forever. Completing
    // in a microtask lets the caller attach to the future first.
    rt::microtask([done]() mutable { done.complete(); });
    return done.future();
  }
  // The listener needs its own token to remove itself, but the token exists only after
  // addStatusListener returns, so both share this cell. Zero means already removed.
  auto token = std::make_shared<int>(0);
  *token = animation->addStatusListener([animation, token, done](tk::AnimationStatus s) mutable {
    if (s != tk::AnimationStatus::completed && s != tk::AnimationStatus::dismissed) return;
    if (*token) animation->removeStatusListener(*token);
    *token = 0;
    if (!done.isCompleted()) done.complete();
  });
  return done.future();
}

namespace {
QCoro::Task<void> settle(tk::ModalRoute* route, std::weak_ptr<const bool> life) {
  // `route` is a raw pointer and may die during any suspension, so `life` is tested before each
  // round touches it, and again after the loop.
  while (!life.expired() && !route->isDisposed() && route->offstage()) {
    tk::NavigatorState* nav = route->navigator();
    if (!nav || !nav->isPresent(route)) co_return;
    auto frame = tk::Scheduler::instance().endOfFrame();
    co_await frame;
  }
  if (life.expired() || route->isDisposed()) co_return;
  auto still = whenStill(route->animation());
  co_await still;
}

// Takes the vector by value so that the routes and tokens live in the coroutine's frame after
// whenRouteSettled has returned.
QCoro::Task<void> settleAll(std::vector<std::pair<tk::ModalRoute*, std::weak_ptr<const bool>>> routes) {
  for (auto& [route, life] : routes) {
    auto t = settle(route, life);
    co_await std::move(t);
  }
}
}  // namespace

rt::Future<void> whenSettled(tk::ModalRoute* route) { return rt::toFuture(settle(route, route->lifeToken())); }

rt::Future<void> whenRouteSettled(tk::BuildContext& ctx) {
  std::vector<std::pair<tk::ModalRoute*, std::weak_ptr<const bool>>> routes;
  for (tk::ModalRoute* r : routesCarrying(ctx)) routes.emplace_back(r, r->lifeToken());
  return rt::toFuture(settleAll(std::move(routes)));
}

RootPageRoute::RootPageRoute(tk::ViewPtr child, tk::RouteSettings settings)
    : PageRoute(std::move(settings)), child(std::move(child)) {
  transitionDuration = tk::Duration(0);
  reverseTransitionDuration = tk::Duration(0);
}
RootPageRoute::~RootPageRoute() = default;

bool RootPageRoute::canTransitionTo(tk::TransitionRoute* next) const {
  auto* m = dynamic_cast<tk::ModalRoute*>(next);
  return m && m->delegatedTransition;
}

tk::ViewPtr RootPageRoute::buildPage(tk::BuildContext&, tk::Animation*, tk::Animation*) {
  tk::SemanticsConfiguration sc;
  sc.scopesRoute = true;
  sc.explicitChildNodes = true;
  return tk::mk<tk::Semantics>(sc, tk::mk<StillUnderSheet>(coverOf(sheetHostOf(this)), scopePageRoute(this, child)));
}

void RootPageRoute::dispose() {
  PageRoute::dispose();
  releaseCoverOf(this);
}

namespace {
class StillUnderSheetState : public tk::State<StillUnderSheet> {
 public:
  void initState() override { listen(view().cover); }
  void didChangeDependencies() override { glass_ = LiquidGlassScope::of(context()); }
  void didUpdateView(const tk::View& old) override {
    auto& o = static_cast<const StillUnderSheet&>(old);
    // By now view() is the new one, which is why unlisten works from `cover_`, the animation
    // actually listened to.
    if (o.cover != view().cover) {
      unlisten();
      listen(view().cover);
    }
  }
  void dispose() override {
    unlisten();
    controller_.dispose();
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    // A new cover or a glass change brings no status call, so the snapshot switch is also
    // refreshed on every build.
    update();
    auto v = tk::mk<tk::SnapshotView>(&controller_, view().child);
    v->mode = tk::SnapshotMode::permissive;
    v->autoresize = true;
    return v;
  }

 private:
  void update() {
    tk::Animation* c = view().cover;
    controller_.setAllowSnapshotting(!glass_ && c && c->isAnimating());
  }
  void listen(tk::Animation* c) {
    cover_ = c;
    if (c) token_ = c->addStatusListener([this](tk::AnimationStatus) { update(); });
  }
  void unlisten() {
    if (cover_ && token_) cover_->removeStatusListener(token_);
    cover_ = nullptr;
    token_ = 0;
  }
  tk::SnapshotController controller_;
  tk::Animation* cover_ = nullptr;
  int token_ = 0;
  bool glass_ = false;
};
}  // namespace

std::unique_ptr<tk::StateBase> StillUnderSheet::createState() const { return std::make_unique<StillUnderSheetState>(); }

}  // namespace tessel
