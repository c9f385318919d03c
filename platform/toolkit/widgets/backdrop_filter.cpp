/*
 * Puts a backdrop-filter layer under a child, or paints the child alone when switched off; the
 * view sends its settings through the same setters on creation and on update.
 */
#include "platform/toolkit/widgets/backdrop_filter.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>

namespace tk {

void RenderBackdropFilter::paint(PaintingContext& ctx, Offset offset) {
  auto paintChild = [this](PaintingContext& c, Offset o) {
    if (child_) c.paintChild(child_, o);
  };
  if (!enabled_) return paintChild(ctx, offset);
  // The callback paints inside the new layer, so the child lands above the filtered backdrop;
  // without a child the layer is still pushed.
  ctx.pushLayer(std::make_shared<BackdropFilterLayer>(sigma_, colorFilter_), paintChild, offset);
}

std::unique_ptr<RenderObject> BackdropFilter::createRenderObject(BuildContext& ctx) const {
  auto r = std::make_unique<RenderBackdropFilter>();
  updateRenderObject(ctx, *r);
  return r;
}

void BackdropFilter::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderBackdropFilter&>(ro);
  r.setSigma(sigma);
  r.setColorFilter(colorFilter);
  r.setEnabled(enabled);
}

}  // namespace tk
