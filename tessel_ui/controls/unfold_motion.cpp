/*
 * Runs a section's controller on a spring towards open or closed, and sizes the gap from the
 * context's list-header padding.
 */
#include "tessel_ui/controls/unfold_motion.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "tessel_ui/theme/scopes.h"
#include <memory>

namespace tessel {

void UnfoldMotion::run(tk::AnimationController& a, bool animate, bool open) {
  double target = open ? 1 : 0;
  if (!a.isAnimatingNow() && a.value() == target) return;
  // Damping squared, 2527.07, barely exceeds 4 x 631.65 = 2526.6, so the spring is practically
  // critical: from rest it settles without swinging past.
  tk::SpringDescription spring{1, 631.65, 50.27};
  tk::Tolerance tol{0.001, 0.001, 0.03};
  // Without `animate` the spring starts on its target with zero velocity, leaving no distance to
  // travel.
  double from = animate ? a.value() : target;
  double velocity = animate ? a.velocity() : 0;
  auto sim = std::make_shared<tk::SpringSimulation>(spring, from, target, velocity, tol, true);
  sim->tolerance = tol;
  if (open) a.animateWith(sim);
  else a.animateBackWith(sim);
}

tk::ViewPtr ListSectionGap::build(tk::BuildContext& ctx) const {
  return tk::mk<tk::SizedBox>(-1, ContextMetrics::listHeaderPaddingOf(ctx).top);
}

}  // namespace tessel
