/*
 * Holds work back until the routes around a context have come to rest. Motion is read from the
 * animations and back-gesture flags of the routes carrying the context, plus the cover animation
 * of the sheet's host. RouteMotionHold listens to these and keeps one pending update, which it
 * applies once motion has ended and frame callbacks have run out or the wait has timed out. The
 * other helpers delay building by a frame or raise a cache extent in stages after arrival. Their
 * asynchronous callbacks check a shared or weak life flag before touching the object.
 */
#include "tessel_ui/shell/route_motion.h"

#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/navigator.h"
#include "tessel_ui/shell/page_route_scope.h"
#include "tessel_ui/shell/route_queries.h"

#include <qcoro/qcorotask.h>

namespace tessel {

namespace {
struct MotionSources {
  std::vector<tk::Animation*> animations;
  std::vector<tk::ValueNotifier<bool>*> gestures;
};

MotionSources motionOf(tk::BuildContext& ctx) {
  MotionSources m;
  for (tk::ModalRoute* r : routesCarrying(ctx)) {
    if (r->animation()) m.animations.push_back(r->animation());
    if (r->secondaryAnimation()) m.animations.push_back(r->secondaryAnimation());
    if (tk::NavigatorState* nav = r->navigator()) m.gestures.push_back(&nav->userGestureInProgress);
  }
  // The cover is one lasting proxy per route, so a listener added now also hears a sheet that
  // opens later and becomes its parent.
  if (tk::Animation* cover = sheetCoverOf(ctx)) m.animations.push_back(cover);
  return m;
}

bool moving(const MotionSources& m) {
  for (tk::Animation* a : m.animations)
    if (a->isAnimating()) return true;
  // A finger resting during a drag-back leaves the animations still, yet the route has not
  // settled.
  for (auto* g : m.gestures)
    if (g->value()) return true;
  return false;
}

// Up to `besides` running frame callbacks are tolerated: with 1, a count of 1 finishes at once and
// 2 waits for the next frame end. The timeout also ends the wait, so completion does not prove
// that everything is at rest.
QCoro::Task<void> nothingAnimates(int besides) {
  rt::Millis start = rt::Clock::now();
  while (tk::Scheduler::instance().transientCallbackCount() > besides && rt::Clock::now() - start < kNothingAnimatesTimeout) {
    auto frame = tk::Scheduler::instance().endOfFrame();
    co_await frame;
  }
}
}  // namespace

bool isRouteMoving(tk::BuildContext& ctx) { return moving(motionOf(ctx)); }

rt::Future<void> whenNothingAnimates(int besides) { return rt::toFuture(nothingAnimates(besides)); }

// The animations and gesture flags listened to; removes its listeners when destroyed.
struct RouteMotionHold::Motion {
  MotionSources sources;
  std::vector<std::pair<tk::Animation*, int>> statusTokens;
  std::vector<std::pair<tk::ValueNotifier<bool>*, int>> gestureTokens;
  ~Motion() {
    for (auto& [a, t] : statusTokens) a->removeStatusListener(t);
    for (auto& [g, t] : gestureTokens) g->removeListener(t);
  }
};

RouteMotionHold::RouteMotionHold() = default;
RouteMotionHold::~RouteMotionHold() { *alive_ = false; }

bool RouteMotionHold::isMoving() const { return motion_ && moving(motion_->sources); }

void RouteMotionHold::didChangeDependencies(tk::BuildContext& ctx) {
  ctx_ = &ctx;
  const void* route = routeOf(ctx);
  // Dependencies can change without the route changing; the listeners then stay as they are. An
  // update already held survives a change of route.
  if (motion_ && route == route_) return;
  detach();
  route_ = route;
  motion_ = std::make_unique<Motion>();
  motion_->sources = motionOf(ctx);
  for (tk::Animation* a : motion_->sources.animations)
    motion_->statusTokens.push_back({a, a->addStatusListener([this](tk::AnimationStatus) { releaseHeld(); })});
  for (auto* g : motion_->sources.gestures) motion_->gestureTokens.push_back({g, g->addListener([this] { releaseHeld(); })});
}

void RouteMotionHold::detach() { motion_.reset(); }

// Only the latest update is kept: of three that arrive during a push, the third alone runs. Before
// any motion sources are attached nothing counts as moving, so the update runs at once.
void RouteMotionHold::updateWhenRouteSettled(std::function<void()> update) {
  if (!settling_ && !isMoving()) {
    held_ = nullptr;
    update();
    return;
  }
  held_ = std::move(update);
}

void RouteMotionHold::releaseHeld() {
  // Also with nothing held: an update that comes while the last frames of the motion end waits too.
  if (!ctx_ || !ctx_->mounted() || isMoving()) return;
  // Outside a frame and with no frame callbacks left there is nothing to wait for; otherwise
  // settle() waits for both.
  if (tk::Scheduler::instance().phase() == tk::SchedulerPhase::idle && tk::Scheduler::instance().transientCallbackCount() == 0)
    return applyHeld();
  settle();
}

void RouteMotionHold::settle() {
  // Each call outdates the waits before it: after tokens 5 and 6, the callbacks of 5 return
  // without effect. While settling_ is set, new updates are held even though nothing moves.
  int token = ++generation_;
  settling_ = true;
  std::weak_ptr<bool> alive = alive_;
  tk::Scheduler::instance().endOfFrame().onSettled([this, alive, token] {
    if (alive.expired() || token != generation_) return;
    whenNothingAnimates().onSettled([this, alive, token] {
      if (alive.expired() || token != generation_ || !ctx_ || !ctx_->mounted()) return;
      settling_ = false;
      // Motion may have begun again during the wait, or the wait may have timed out. The update
      // then stays held until the next releaseHeld().
      if (!isMoving()) applyHeld();
    });
  });
}

void RouteMotionHold::applyHeld() {
  ++generation_;
  settling_ = false;
  // Taken out and cleared before the call, so an update that hands in another one does not have it
  // wiped afterwards.
  auto f = std::move(held_);
  held_ = nullptr;
  if (f) f();
}

void RouteMotionHold::dispose() {
  detach();
  held_ = nullptr;
  // Outdates any settle() still waiting, so its callbacks stop at the token check.
  ++generation_;
  ctx_ = nullptr;
}

namespace {
class NextFrameState : public tk::State<NextFrame> {
 public:
  void initState() override {
    auto alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      // The flag is tested first because the state itself may be gone by the time the callback
      // runs.
      if (!*alive || !mounted()) return;
      setState([this] { shown_ = true; });
    }, true);
  }
  void dispose() override { *alive_ = false; }
  tk::ViewPtr build(tk::BuildContext&) override { return shown_ ? view().sliver : view().placeholder; }

 private:
  bool shown_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class ArrivalCacheExtentBuilderState : public tk::State<ArrivalCacheExtentBuilder> {
 public:
  // Can run many times; start() ignores all calls but the first.
  void didChangeDependencies() override {
    extent_.start(context(), [this] {
      if (mounted()) setState();
    });
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override { return view().builder(ctx, extent_.value()); }

 private:
  ArrivalCacheExtent extent_;
};
}  // namespace

std::unique_ptr<tk::StateBase> NextFrame::createState() const { return std::make_unique<NextFrameState>(); }
std::unique_ptr<tk::StateBase> ArrivalCacheExtentBuilder::createState() const {
  return std::make_unique<ArrivalCacheExtentBuilderState>();
}

std::optional<double> ArrivalCacheExtent::value() const {
  if (stage_ == 0) return 0.0;
  if (stage_ == 1) return 120.0;
  return std::nullopt;
}

// The extent goes from 0 to 120 once the route has settled and the animation wait is over, then to
// no value after one more frame end. Each stage is set before rebuild(), whose build reads
// value(), and each step checks anew that the object still exists.
void ArrivalCacheExtent::start(tk::BuildContext& ctx, std::function<void()> rebuild) {
  if (started_) return;
  started_ = true;
  std::weak_ptr<bool> alive = alive_;
  whenRouteSettled(ctx).onSettled([this, alive, rebuild] {
    if (alive.expired()) return;
    whenNothingAnimates().onSettled([this, alive, rebuild] {
      if (alive.expired()) return;
      stage_ = 1;
      rebuild();
      tk::Scheduler::instance().endOfFrame().onSettled([this, alive, rebuild] {
        if (alive.expired()) return;
        stage_ = 2;
        rebuild();
      });
    });
  });
}

void RouteSettledWatch::start(tk::BuildContext& ctx, std::function<void()> onSettled) {
  if (started_) return;
  started_ = true;
  std::weak_ptr<bool> alive = alive_;
  whenRouteSettled(ctx).onSettled([this, alive, onSettled] {
    if (alive.expired()) return;
    // Set before the callback, so code run from it already sees the settled state.
    settled_ = true;
    onSettled();
  });
}

}  // namespace tessel
