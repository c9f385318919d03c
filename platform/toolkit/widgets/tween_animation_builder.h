#pragma once
// Animates a value to each new target it is given and builds from the value on the way.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/tween.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tk {

// Builds `builder(ctx, value, child)` with a value that runs from where it is to `target` over
// `duration` along `curve` whenever a rebuild brings a different target. Without `begin` the first
// build shows the target at once; with it the first build animates from `begin`. `onEnd` runs when
// a run completes. `T` needs equality and `T::lerp` (or is a number).
template <class T>
class TweenAnimationBuilder : public StatefulView {
 public:
  using BuilderFn = std::function<ViewPtr(BuildContext&, const T&, const ViewPtr&)>;
  TweenAnimationBuilder(T target, Duration duration, BuilderFn builder)
      : target(std::move(target)), duration(duration), builder(std::move(builder)) {}
  T target;
  std::optional<T> begin;
  Duration duration;
  CurvePtr curve = curves::linear;
  BuilderFn builder;
  ViewPtr child;  // handed to the builder unchanged, so it need not rebuild
  Fn<void()> onEnd;
  std::unique_ptr<StateBase> createState() const override;
};

// The running tween of a TweenAnimationBuilder; owns its controller.
template <class T>
class TweenAnimationBuilderState : public TickerProviderState<TweenAnimationBuilder<T>> {
 public:
  // The value shown now.
  T value() const { return tween_.transform(controller_->value()); }

  void initState() override {
    const auto& v = this->view();
    bool runs = v.begin && !(*v.begin == v.target);
    // At rest on the target unless a begin value asks for a first run.
    controller_ = std::make_unique<AnimationController>(this, v.duration, 0, 1, runs ? 0.0 : 1.0);
    tween_.curve = v.curve;
    tween_.end = v.target;
    tween_.begin = v.begin.value_or(v.target);
    token_ = controller_->addListener([this] { this->setState(); });
    statusToken_ = controller_->addStatusListener([this](AnimationStatus s) {
      if (s == AnimationStatus::completed && this->view().onEnd) this->view().onEnd();
    });
    if (runs) controller_->forward(0.0);
  }

  void didUpdateView(const View& oldView) override {
    const auto& v = this->view();
    controller_->duration = v.duration;
    tween_.curve = v.curve;
    if (v.target == tween_.end) return;
    // From the value on screen to the new target.
    tween_.begin = value();
    tween_.end = v.target;
    controller_->forward(0.0);
  }

  ViewPtr build(BuildContext& ctx) override {
    const auto& v = this->view();
    return v.builder(ctx, value(), v.child);
  }

  void dispose() override {
    controller_->removeListener(token_);
    controller_->removeStatusListener(statusToken_);
    controller_->dispose();
    controller_.reset();
  }

 private:
  // The curve applies to the progress; Tween::transform does that.
  Tween<T> tween_;
  std::unique_ptr<AnimationController> controller_;
  int token_ = 0, statusToken_ = 0;
};

template <class T>
std::unique_ptr<StateBase> TweenAnimationBuilder<T>::createState() const {
  return std::make_unique<TweenAnimationBuilderState<T>>();
}

}  // namespace tk
