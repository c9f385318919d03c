/*
 * Paints a child through a colour-filter layer; the view hands over its filter on creation and
 * update, and the setter marks paint on a change.
 */
#include "platform/toolkit/widgets/color_filtered.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>

namespace tk {

void RenderColorFiltered::paint(PaintingContext& ctx, Offset offset) {
  // No child means no layer, in step with alwaysNeedsCompositing, which is then false.
  if (!child_) return;
  ctx.pushColorFilter(offset, filter_, [this](PaintingContext& c, Offset o) { c.paintChild(child_, o); });
}

std::unique_ptr<RenderObject> ColorFiltered::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderColorFiltered>();
  r->setFilter(filter);
  return r;
}

void ColorFiltered::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& c = static_cast<RenderColorFiltered&>(r);
  c.setFilter(filter);
}

}  // namespace tk
