/*
 * Holds a pushed route's animation still while its page draws for the first time, then lets it
 * run. The route's controller gets its ticker through a capture object, whose pointer to that
 * ticker lets the push mute it. Views inside the page add futures to the route's list during that
 * frame; a post-frame callback closes the list and unmutes the ticker once they settle or the
 * timeout passes. createDeferredController has to run before deferredPush, otherwise there is no
 * ticker to mute and the push goes through undelayed.
 */
#include "tessel_ui/shell/deferred_push.h"

#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "tessel_ui/shell/route_queries.h"
#include "tessel_ui/theme/builders.h"

#include <qcoro/qcorotask.h>

namespace tessel {

std::unique_ptr<tk::Ticker> TickerCapture::createTicker(std::function<void(tk::Duration)> onTick) {
  auto wrapped = [this, onTick = std::move(onTick)](tk::Duration e) {
    if (e.count() == 0) {
      // Elapsed zero marks the start of a run, and the offset chosen here stays for the whole run:
      // with a 16 ms interval, ticks at 0 and 16 ms are reported as 16 and 32 ms.
      offset_ = navigator_ && navigator_->mounted() ? frameIntervalOf(navigator_->context()) : tk::Duration(0);
    } else if (lastElapsed_ && *lastElapsed_ >= e) {
      offset_ = tk::Duration(0);  // a restarted ticker
    }
    lastElapsed_ = e;
    onTick(e + offset_);
  };
  auto t = navigator_->createTicker(std::move(wrapped));
  ticker_ = t.get();
  return t;
}

DeferredPushRoute::~DeferredPushRoute() { *alive_ = false; }

void DeferredPushRoute::addArrivalHold(rt::Future<void> hold) {
  if (takesHolds_ && holds_) holds_->push_back(std::move(hold));
}

std::unique_ptr<tk::AnimationController> DeferredPushRoute::createDeferredController(tk::TransitionRoute& self) {
  Q_ASSERT_X(self.navigator(), "DeferredPushRoute", "the route must be installed in a navigator");
  capture_ = std::make_unique<TickerCapture>(self.navigator());
  auto c = std::make_unique<tk::AnimationController>(capture_.get(), self.transitionDuration);
  c->reverseDuration = self.reverseTransitionDuration;
  return c;
}

namespace {
// Completes when every hold has completed or `timeout` has passed.
rt::Future<void> allOrTimeout(const std::vector<rt::Future<void>>& holds, tk::Duration timeout) {
  rt::Completer<void> done;
  auto left = std::make_shared<size_t>(holds.size());
  for (const auto& h : holds)
    h.onSettled([done, left]() mutable {
      // An empty list would never count down to zero and would end only by the timer, so
      // deferredPush releases directly in that case.
      if (--*left == 0 && !done.isCompleted()) done.complete();
    });
  auto timer = std::make_shared<rt::Timer>();
  *timer = rt::Timer::once(rt::Millis(std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count()),
                           [done]() mutable {
                             if (!done.isCompleted()) done.complete();
                           });
  // The timer lives until the wait ends.
  done.future().onSettled([timer] {});
  return done.future();
}
}  // namespace

void DeferredPushRoute::deferredPush(tk::TransitionRoute& self, const std::function<void()>& lowerPush) {
  tk::Ticker* ticker = capture_ ? capture_->ticker() : nullptr;
  // An already muted ticker is left alone, since release would otherwise unmute it.
  if (!ticker || ticker->muted()) return lowerPush();
  ticker->setMuted(true);
  takesHolds_ = true;
  holds_.emplace();
  lowerPush();
  tk::NavigatorState* nav = self.navigator();
  std::weak_ptr<bool> alive = alive_;
  std::weak_ptr<const bool> navLife = nav->lifeToken();
  tk::TransitionRoute* route = &self;
  auto release = [this, alive, route, nav, navLife, ticker] {
    if (alive.expired() || route->isDisposed()) return;  // the ticker went with the route
    if (navLife.expired() || !nav->mounted()) return;  // the route is going away; leave it held
    holds_.reset();
    // Tickers may have been disabled around the navigator during the wait, so the mode is read now
    // and the ticker then stays muted.
    if (tk::TickerMode::of(nav->context())) ticker->setMuted(false);
  };
  tk::Scheduler::instance().addPostFrameCallback([this, alive, release](tk::Duration) {
    if (alive.expired()) return;
    // Registration closes before the holds are counted; the timeout starts here, after the frame,
    // so a slow first build does not use it up.
    takesHolds_ = false;
    if (!holds_ || holds_->empty()) return release();
    allOrTimeout(*holds_, kArrivalHoldTimeout).onSettled(release);
  }, true);
}

namespace {
class ArrivalHoldState : public tk::State<ArrivalHold> {
 public:
  void didChangeDependencies() override {
    if (registered_) return;
    registered_ = true;
    if (view().ready) return;
    std::vector<DeferredPushRoute*> routes;
    for (tk::ModalRoute* r : routesCarrying(context()))
      if (auto* d = dynamic_cast<DeferredPushRoute*>(r); d && d->takesHolds()) routes.push_back(d);
    if (routes.empty()) return;
    completer_.emplace();
    for (auto* d : routes) d->addArrivalHold(completer_->future());
  }
  void didUpdateView(const tk::View&) override {
    if (view().ready) release();
  }
  void dispose() override { release(); }
  tk::ViewPtr build(tk::BuildContext&) override { return view().child; }

 private:
  void release() {
    auto c = std::move(completer_);
    // Moving from an optional leaves it engaged, so the reset is what makes a second release, such
    // as dispose after ready, find nothing to complete.
    completer_.reset();
    if (c && !c->isCompleted()) c->complete();
  }
  bool registered_ = false;
  std::optional<rt::Completer<void>> completer_;
};
}  // namespace

std::unique_ptr<tk::StateBase> ArrivalHold::createState() const { return std::make_unique<ArrivalHoldState>(); }

}  // namespace tessel
