#pragma once
// Waiting for stillness: whether anything that moves a view's routes is in motion, a wait until
// no animation runs, a hold that applies a page's latest update once its routes stand still,
// a sliver built one frame late, a scroll cache that widens only after arrival, and a hook called
// once a page's routes have settled. Heavy pages use these so they do not rebuild while they move.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/element.h"
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tk {
class Animation;
template <class T>
class ValueNotifier;
}  // namespace tk

namespace tessel {

// The longest whenNothingAnimates waits.
inline constexpr rt::Millis kNothingAnimatesTimeout = 500;

// True while a route carrying `ctx` animates, the context's sheet cover runs, or a navigator of
// those routes has a user gesture in progress (a drag back counts from its start to its settle).
bool isRouteMoving(tk::BuildContext& ctx);
// Completes once no more than `besides` animation frame callbacks remain, at once when none run,
// and after about 500 ms at the latest.
rt::Future<void> whenNothingAnimates(int besides = 0);

// Holds a state's latest update while its routes move and runs it once everything is still. The
// owning state forwards its dependency changes and disposal; only the latest update survives.
class RouteMotionHold {
 public:
  RouteMotionHold();
  ~RouteMotionHold();
  void didChangeDependencies(tk::BuildContext& ctx);
  // Runs `update` now when nothing moves; otherwise holds it, replacing a held one.
  void updateWhenRouteSettled(std::function<void()> update);
  void dispose();
  bool isMoving() const;

 private:
  struct Motion;
  void detach();
  void releaseHeld();
  void applyHeld();
  void settle();
  tk::BuildContext* ctx_ = nullptr;
  const void* route_ = nullptr;
  std::unique_ptr<Motion> motion_;
  std::function<void()> held_;
  int generation_ = 0;
  bool settling_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Shows `placeholder` in the first frame and `sliver` from the next one on.
class NextFrame : public tk::StatefulView {
 public:
  NextFrame(tk::ViewPtr sliver, tk::ViewPtr placeholder) : sliver(std::move(sliver)), placeholder(std::move(placeholder)) {}
  tk::ViewPtr sliver, placeholder;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Builds a scroll view with no cache beyond the visible area while its route arrives, then 120
// logical pixels, then (one frame later) the scroll view's default (none).
class ArrivalCacheExtentBuilder : public tk::StatefulView {
 public:
  explicit ArrivalCacheExtentBuilder(std::function<tk::ViewPtr(tk::BuildContext&, std::optional<double>)> builder)
      : builder(std::move(builder)) {}
  std::function<tk::ViewPtr(tk::BuildContext&, std::optional<double>)> builder;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The widening steps of ArrivalCacheExtentBuilder, for states that build their own scroll view:
// call start once from didChangeDependencies; `rebuild` marks the state for building.
class ArrivalCacheExtent {
 public:
  ~ArrivalCacheExtent() { *alive_ = false; }
  void start(tk::BuildContext& ctx, std::function<void()> rebuild);
  std::optional<double> value() const;

 private:
  bool started_ = false;
  int stage_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Calls `onSettled` once the routes carrying the context have settled; start once from
// didChangeDependencies.
class RouteSettledWatch {
 public:
  ~RouteSettledWatch() { *alive_ = false; }
  void start(tk::BuildContext& ctx, std::function<void()> onSettled);
  bool routeSettled() const { return settled_; }

 private:
  bool started_ = false;
  bool settled_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessel
