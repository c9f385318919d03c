/*
 * Draws a decoration before or after the child, depending on a flag, and lets the box itself be
 * hit only inside a filled shape.
 */
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/rendering/painting_context.h"
#include <memory>

namespace tk {

bool RenderShapeDecoratedBox::hitTestSelf(Offset p) {
  // Without a colour or gradient there is no fill to hit, so a shape with just a border line lets
  // the point through.
  if (!decoration_.color && !decoration_.gradient) return false;
  ShapeBorderPtr s = decoration_.shape ? decoration_.shape : std::make_shared<RoundedRectangleBorder>();
  // The path starts at the origin because p is relative to this box, unlike the offset rectangle
  // in paint.
  return s->outerPath(Rect::fromOffsetSize({}, size)).contains(p.qt());
}

void RenderShapeDecoratedBox::paint(PaintingContext& ctx, Offset offset) {
  Rect r = Rect::fromOffsetSize(offset, size);
  if (!foreground_) paintShapeDecoration(ctx.canvas(), decoration_, r);
  if (child_) ctx.paintChild(child_, offset);
  if (foreground_) paintShapeDecoration(ctx.canvas(), decoration_, r);
}

std::unique_ptr<RenderObject> ShapeDecoratedBox::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderShapeDecoratedBox>();
  updateRenderObject(c, *r);
  return r;
}

void ShapeDecoratedBox::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderShapeDecoratedBox&>(ro);
  r.setDecoration(decoration);
  r.setForeground(foreground);
}

}  // namespace tk
