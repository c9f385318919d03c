/*
 * Runs a centred reveal on a viewport while its context sits on a stack, where code called during
 * the reveal can find it and register for the result.
 */
#include "tessel_ui/controls/sliver_list/reveal.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/viewport.h"
#include <vector>

namespace tessel {

namespace {
std::vector<OffsetToRevealContext*>& contexts() {
  static std::vector<OffsetToRevealContext*> stack;
  return stack;
}
}  // namespace

OffsetToRevealContext* OffsetToRevealContext::current() { return contexts().empty() ? nullptr : contexts().back(); }

RevealResult getOffsetToRevealExt(tk::RenderViewport& viewport, tk::RenderObject* target) {
  OffsetToRevealContext context;
  contexts().push_back(&context);
  RevealResult result;
  result.offset = viewport.getOffsetToReveal(target, context.alignment, &result.rect);
  // Popped before the callbacks run, so current() no longer returns this reveal to them.
  contexts().pop_back();
  for (auto& cb : context.callbacks) cb(result);
  return result;
}

}  // namespace tessel
