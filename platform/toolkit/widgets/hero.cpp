/*
 * Counts navigator transitions, asserting that none arrives after dispose, and finds the nearest
 * controller through its inherited scope.
 */
#include "platform/toolkit/widgets/hero.h"
#include "platform/toolkit/widgets/element.h"
#include <cassert>

namespace tk {

void HeroController::heard() {
  assert(!disposed_ && "hero controller used after dispose");
  ++heard_;
}

HeroController* HeroControllerScope::of(BuildContext& ctx) {
  const auto* s = ctx.dependOn<HeroControllerScope>();
  return s ? s->controller : nullptr;
}

}  // namespace tk
