/*
 * Draws a child through an opacity layer only when the value lies strictly between 0 and 1. The
 * setter and paint use the same two limits, so the compositing state matches what paint pushes.
 */
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>

namespace tk {

void RenderOpacity::setOpacity(double o) {
  if (o == opacity_) return;
  bool wasComposited = opacity_ > 0 && opacity_ < 1, nowComposited = o > 0 && o < 1;
  opacity_ = o;
  // Going from 1 to 0.5 starts needing a layer, so the bits are marked; 0.5 to 0.3 keeps it, and 0
  // to 1 needs none before or after, so those only repaint.
  if (wasComposited != nowComposited) markNeedsCompositingBitsUpdate();
  markNeedsPaint();
}

void RenderOpacity::paint(PaintingContext& ctx, Offset offset) {
  if (!child_ || opacity_ <= 0) return;
  if (opacity_ >= 1) return ctx.paintChild(child_, offset);
  ctx.pushOpacity(offset, opacity_, [this](PaintingContext& c, Offset o) { c.paintChild(child_, o); });
}

std::unique_ptr<RenderObject> Opacity::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderOpacity>();
  r->setOpacity(opacity);
  return r;
}

void Opacity::updateRenderObject(BuildContext&, RenderObject& r) const { static_cast<RenderOpacity&>(r).setOpacity(opacity); }

}  // namespace tk
