#pragma once
// Deferred push: a pushed route starts to move only after its page's first frame, once every
// arrival hold inside the page is released or 50 ms have passed, so pushes are free of first-frame
// jank. The route's ticker makes the first frame of every run already show one frame of progress.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/scheduler/ticker.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/routes.h"
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tk {
class AnimationController;
class NavigatorState;
}  // namespace tk

namespace tessel {

// The longest a push waits for its arrival holds after the page's first frame.
inline constexpr tk::Duration kArrivalHoldTimeout = tk::ms(50);

// A ticker provider that creates the navigator's tickers and adds one frame interval to every
// run's elapsed time, so a run's first frame does not draw its start value twice. Owned by its
// route; the navigator outlives it.
class TickerCapture : public tk::TickerProvider {
 public:
  explicit TickerCapture(tk::NavigatorState* navigator) : navigator_(navigator) {}
  std::unique_ptr<tk::Ticker> createTicker(std::function<void(tk::Duration)> onTick) override;
  // The last ticker created (the route's animation ticker); null before.
  tk::Ticker* ticker() const { return ticker_; }

 private:
  tk::NavigatorState* navigator_;
  tk::Ticker* ticker_ = nullptr;
  tk::Duration offset_{0};
  std::optional<tk::Duration> lastElapsed_;
};

// The state and push of a deferred-push route; DeferredPushRouteMixin applies it to a route.
class DeferredPushRoute {
 public:
  virtual ~DeferredPushRoute();
  // Arrival holds may register now: from the push until the page's first frame was drawn.
  bool takesHolds() const { return takesHolds_ && acceptsHolds_; }
  // Adds a hold to the current push; only while takesHolds().
  void addArrivalHold(rt::Future<void> hold);

 protected:
  std::unique_ptr<tk::AnimationController> createDeferredController(tk::TransitionRoute& self);
  // Mutes the ticker, runs `lowerPush`, and releases the ticker after the first frame and the holds.
  void deferredPush(tk::TransitionRoute& self, const std::function<void()>& lowerPush);
  // Off: the push still waits for the page's first frame, but nothing inside can hold it longer.
  bool acceptsHolds_ = true;

 private:
  std::unique_ptr<TickerCapture> capture_;
  bool takesHolds_ = false;
  std::optional<std::vector<rt::Future<void>>> holds_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Applies the deferred push to a transition route `Base`.
template <class Base>
class DeferredPushRouteMixin : public Base, public DeferredPushRoute {
 public:
  using Base::Base;
  std::unique_ptr<tk::AnimationController> createAnimationController() override { return createDeferredController(*this); }
  void didPush() override {
    deferredPush(*this, [this] { Base::didPush(); });
  }
};

// Holds the push of every carrying route that takes holds until `ready` is true or this view
// goes away; a hold never delays a push more than kArrivalHoldTimeout after its first frame.
class ArrivalHold : public tk::StatefulView {
 public:
  ArrivalHold(bool ready, tk::ViewPtr child) : ready(ready), child(std::move(child)) {}
  bool ready;
  tk::ViewPtr child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace tessel
