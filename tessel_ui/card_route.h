#pragma once
// The kit's card page route: the page slides in from the trailing edge over the page below,
// which shifts 30 % of its width the other way; pushes and pops settle on a critically damped
// spring. Every page the root navigator creates from a builder is one.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/routes.h"
#include "tessel_ui/color_scheme.h"

namespace tk {
class Animation;
class RenderObject;
}  // namespace tk

namespace tessel {

// The duration of the card motion, both ways.
inline constexpr tk::Duration cardTransitionDuration = tk::ms(449);

// Ends a spring run at the first frame at or past its target, so a fling never swings back.
class ArrivingSimulation : public tk::Simulation {
 public:
  ArrivingSimulation(tk::SimulationPtr inner, double start, double target);
  double x(double t) const override;
  double dx(double t) const override { return inner_->dx(t); }
  bool isDone(double t) const override;

 private:
  bool arrived(double t) const;
  tk::SimulationPtr inner_;
  double target_;
  bool rising_;
};

// Marks the routes that drive the page below with the card motion.
class CardRoute {
 public:
  virtual ~CardRoute() = default;
};

// A page route whose page slides in as a card over the page below, which it moves and dims; runs
// on a spring and ends at the first frame at or past its target.
class CardPageRoute : public tk::PageRoute, public CardRoute {
 public:
  CardPageRoute(std::function<tk::ViewPtr(tk::BuildContext&)> builder, tk::RouteSettings settings = {});
  std::function<tk::ViewPtr(tk::BuildContext&)> builder;

  // Settles the route's animation to `target` (1 or 0) on the push spring; the velocity
  // defaults to (target - value) x 9.
  rt::Future<bool> settleTo(double target, std::optional<double> velocity = std::nullopt);

  void didPush() override;
  bool didPop(const std::any& result) override;
  // Only a card route above moves this page.
  bool canTransitionTo(tk::TransitionRoute* next) const override { return dynamic_cast<CardRoute*>(next) != nullptr; }
  tk::ViewPtr buildPage(tk::BuildContext& ctx, tk::Animation*, tk::Animation*) override;
  tk::ViewPtr buildTransitions(tk::BuildContext& ctx, tk::Animation* animation, tk::Animation* secondary,
                               tk::ViewPtr child) override;
};

// Draws a page at its place in the card motion: slid in by its route's animation, shifted by
// the route above, on the resting fill, dimmed while covered.
class CardTransition : public tk::SingleChildRenderObjectView {
 public:
  CardTransition(tk::Animation* animation, tk::Animation* secondary, tk::ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)), animation(animation), secondary(secondary) {}
  tk::Animation* animation;
  tk::Animation* secondary;
  Color fill;
  double devicePixelRatio = 1;
  bool rightToLeft = false;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override;
  void updateRenderObject(tk::BuildContext& ctx, tk::RenderObject& r) const override;
};

// The horizontal offset of a card page of width `width`: in from the trailing edge as the
// route's own animation runs, 30 % the other way as the route above covers it; snapped to
// physical pixels and mirrored for right-to-left reading.
double cardOffsetOf(double animation, double covered, double width, double devicePixelRatio, bool rightToLeft);

}  // namespace tessel
