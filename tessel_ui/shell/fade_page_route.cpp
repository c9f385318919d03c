/*
 * Builds a page that fades in, and slides it instead while a drag back is active. buildPage wraps
 * the content in its route scope, keyboard hold and semantics; buildTransitions puts the fade
 * inside the slide and both inside the drag detector.
 */
#include "tessel_ui/shell/fade_page_route.h"

#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/transitions.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/shell/page_route_scope.h"

namespace tessel {

FadePageRoute::FadePageRoute(std::function<tk::ViewPtr(tk::BuildContext&)> b) : builder(std::move(b)) {
  transitionDuration = kFadePageDuration;
  reverseTransitionDuration = kFadePageDuration;
}

tk::ViewPtr FadePageRoute::buildPage(tk::BuildContext& ctx, tk::Animation*, tk::Animation*) {
  tk::SemanticsConfiguration sc;
  sc.scopesRoute = true;
  sc.explicitChildNodes = true;
  return tk::mk<tk::Semantics>(sc, tk::mk<KeyboardInsetHold>(scopePageRoute(this, builder(ctx))));
}

tk::ViewPtr FadePageRoute::buildTransitions(tk::BuildContext& ctx, tk::Animation* animation, tk::Animation*,
                                            tk::ViewPtr child) {
  // One tree shape for both: a drag back slides instead of fading, and the page keeps its state.
  static tk::AlwaysStoppedAnimation opaque(1.0);
  // The slide reads this same animation during a drag, so without the fixed value the page would
  // fade as it moves.
  tk::ViewPtr faded = tk::FadeTransition(dragBackActive() ? &opaque : animation, std::move(child));
  return dragBackDetector(dragBackSlide(ctx, animation, std::move(faded)));
}

}  // namespace tessel
