/*
 * Draws a shape as a raised surface: the shadow first, then the fill, then the child, clipped or
 * not. Both views configure the same kind of render object: PhysicalShape hands its border over as
 * it is, while PhysicalModel turns its box shape and radius into a border on each update.
 */
#include "platform/toolkit/widgets/physical_model.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include <QPainterPath>
#include <memory>

namespace tk {

void RenderPhysicalShape::setShape(ShapeBorderPtr s) {
  // A null shape becomes a default border, so outline() can dereference shape_ without a check.
  if (!s) s = std::make_shared<RoundedRectangleBorder>();
  if (sameShape(s, shape_)) return;
  shape_ = std::move(s);
  markNeedsPaint();
}

QPainterPath RenderPhysicalShape::outline() const { return shape_->outerPath(Rect::fromOffsetSize({}, size)); }

void RenderPhysicalShape::paint(PaintingContext& ctx, Offset offset) {
  QPainterPath path = outline().translated(offset.qt());
  Canvas& c = ctx.canvas();
  if (elevation_ > 0 && shadowColor_.a > 0) c.drawShadow(path, shadowColor_, elevation_);
  if (color_.a > 0) c.drawPath(path, Paint::fill(color_));
  if (!child_) return;
  auto body = [this](PaintingContext& cc, Offset o) { cc.paintChild(child_, o); };
  if (clip_ == Clip::none) return body(ctx, offset);
  // The outline goes in unshifted with the offset beside it, unlike the fill's path, which is
  // moved by hand above.
  ctx.pushClipPath(needsCompositing(), offset, outline(), body, clip_);
}

bool RenderPhysicalShape::hitTest(HitTestResult& r, Offset p) {
  // A point outside the outline misses the child too, even where an unclipped child paints there.
  if (!outline().contains(p.qt())) return false;
  return RenderProxyBox::hitTest(r, p);
}

// An elevation of 8 widens the box by 8 * 2 + 2 = 18; at elevation 0 a margin of 2 remains.
Rect RenderPhysicalShape::paintBounds() const {
  // Room for the blur of the deepest shadows the kit uses.
  return Rect::fromOffsetSize({}, size).inflate(elevation_ * 2 + 2);
}

std::unique_ptr<RenderObject> PhysicalShape::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderPhysicalShape>();
  updateRenderObject(c, *r);
  return r;
}

void PhysicalShape::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderPhysicalShape&>(ro);
  r.setShape(shape);
  r.setColor(color);
  r.setElevation(elevation);
  r.setShadowColor(shadowColor);
  r.setClip(clip);
}

std::unique_ptr<RenderObject> PhysicalModel::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderPhysicalShape>();
  updateRenderObject(c, *r);
  return r;
}

void PhysicalModel::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderPhysicalShape&>(ro);
  ShapeBorderPtr s;
  switch (shape) {
    case BoxShape::circle: s = std::make_shared<CircleBorder>(); break;
    case BoxShape::superellipse: s = std::make_shared<RoundedSuperellipseBorder>(BorderSide::none(), borderRadius); break;
    case BoxShape::rectangle: s = std::make_shared<RoundedRectangleBorder>(BorderSide::none(), borderRadius); break;
  }
  // The border is new on each update, so only the comparison by value in setShape keeps an
  // unchanged model from repainting.
  r.setShape(std::move(s));
  r.setColor(color);
  r.setElevation(elevation);
  r.setShadowColor(shadowColor);
  r.setClip(clip);
}

}  // namespace tk
