/*
 * Looks up the primary scroll controller above a context and makes the caller depend on it; null
 * when there is none or it is hidden.
 */
#include "platform/toolkit/widgets/primary_scroll_controller.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_controller.h"

namespace tk {

ScrollController* PrimaryScrollController::of(BuildContext& ctx) {
  auto* c = ctx.dependOn<PrimaryScrollController>();
  return c ? c->controller : nullptr;
}

}  // namespace tk
