/*
 * Lays the child out without limits, then maps it into this box with one matrix. Layout computes
 * that matrix from both sizes, the fit and the alignment; painting, hit testing and coordinate
 * conversion only read it, so they agree on where the child is. Anything that changes those inputs
 * must therefore go through layout again.
 */
#include "platform/toolkit/widgets/fitted_box.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/box_fit.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <QTransform>
#include <memory>

namespace tk {

void RenderFittedBox::performLayout() {
  if (child_) {
    child_->layout(BoxConstraints(), true);
    Size cs = child_->size;
    // With scaleDown the box takes the fitted child's size; other fits fill the largest allowed
    // size, or collapse to the minimum when the child is empty.
    size = fit_ == BoxFit::scaleDown ? constraints().constrain(
                                          applyBoxFit(BoxFit::scaleDown, cs, constraints().biggest()).second)
                                    : constraints().constrain(cs.isEmpty() ? Size() : constraints().biggest());
    // An unbounded side has no finite size to fill, so the child's own size is used instead.
    if (fit_ != BoxFit::scaleDown && (!constraints().hasBoundedWidth() || !constraints().hasBoundedHeight()))
      size = constraints().constrain(cs);
    // Must come last, because it reads the final size.
    updateTransform();
  } else {
    size = constraints().smallest();
  }
}

Size RenderFittedBox::computeDryLayout(const BoxConstraints& c) {
  if (!child_) return c.smallest();
  Size cs = child_->getDryLayout(BoxConstraints());
  if (fit_ == BoxFit::scaleDown) return c.constrain(applyBoxFit(BoxFit::scaleDown, cs, c.biggest()).second);
  return c.constrain(cs);
}

// QTransform products apply left to right: move the source part to the origin, scale, then move to
// the destination. A 100x50 child contained and centred in 200x200 scales by 2 to 200x100 and
// lands at y 50. An empty source side gives scale 0 rather than a division by zero.
void RenderFittedBox::updateTransform() {
  Size cs = child_->size;
  auto [src, dst] = applyBoxFit(fit_, cs, size);
  double sx = src.width > 0 ? dst.width / src.width : 0, sy = src.height > 0 ? dst.height / src.height : 0;
  Rect srcRect = alignment_.inscribe(src, Rect::fromOffsetSize({}, cs));
  Rect dstRect = alignment_.inscribe(dst, Rect::fromOffsetSize({}, size));
  transform_ = QTransform::fromTranslate(-srcRect.left, -srcRect.top) * QTransform::fromScale(sx, sy) *
               QTransform::fromTranslate(dstRect.left, dstRect.top);
}

void RenderFittedBox::paint(PaintingContext& ctx, Offset offset) {
  if (!child_ || size.isEmpty() || child_->size.isEmpty()) return;
  auto body = [this](PaintingContext& c, Offset o) {
    c.pushTransform(needsCompositing(), o, transform_, [this](PaintingContext& cc, Offset oo) { cc.paintChild(child_, oo); });
  };
  // The clip is pushed outside the transform, so its rectangle is in this box's own unscaled
  // coordinates.
  if (clip_ != Clip::none) ctx.pushClipRect(needsCompositing(), offset, Rect::fromOffsetSize({}, size), body, clip_);
  else body(ctx, offset);
}

bool RenderFittedBox::hitTestChildren(HitTestResult& r, Offset p) {
  if (!child_) return false;
  return r.addWithPaintTransform(transform_, p, [this](HitTestResult& rr, Offset pp) { return child_->hitTest(rr, pp); });
}

// The child's matrix goes on the left so that it applies before whatever the caller has already
// gathered in t.
void RenderFittedBox::applyPaintTransform(const RenderObject*, QTransform& t) const { t = transform_ * t; }
std::unique_ptr<RenderObject> FittedBox::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderFittedBox>();
  updateRenderObject(c, *r);
  return r;
}

void FittedBox::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderFittedBox&>(ro);
  r.setFit(fit);
  r.setAlignment(alignment);
  r.setClip(clip);
}

}  // namespace tk
