/*
 * Paints the child inside a blur layer created anew on each paint; without a child no layer is
 * pushed.
 */
#include "platform/toolkit/widgets/image_filtered.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/painting_context.h"
#include <memory>

namespace tk {

void RenderImageFiltered::paint(PaintingContext& ctx, Offset offset) {
  if (!child_) return;
  // The child is painted at the offset given to the callback, not at the outer one.
  ctx.pushLayer(std::make_shared<ImageFilterLayer>(sigma_), [this](PaintingContext& c, Offset o) { c.paintChild(child_, o); }, offset);
}

}  // namespace tk
