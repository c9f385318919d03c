/*
 * Derives one matrix from the render object's settings and uses it alike for painting, hit testing
 * and coordinate mapping, so the three agree unless hit-test mapping is switched off. Both views
 * create the same render object and pass their fields through updateRenderObject, on creation as
 * well as on later updates.
 */
#include "platform/toolkit/widgets/transform.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <QTransform>
#include <memory>

namespace tk {

QTransform RenderTransform::effective() const {
  if (!enabled_) return QTransform();
  Offset o = origin_;
  if (alignment_) o += alignment_->alongSize(size);
  QTransform t = transform_.toQTransform();
  // Fractions are of the child's laid-out size: 0.5 across a child 200 wide shifts it by 100.
  if (fractionalTranslation_ && child_) t = QTransform::fromTranslate(fractionalTranslation_->dx * child_->size.width, fractionalTranslation_->dy * child_->size.height);
  if (o.dx == 0 && o.dy == 0) return t;
  // Qt applies the left factor first: move the origin to zero, transform, move back. Scaling by 2
  // about (50, 50) takes (100, 50) to (50, 0), then (100, 0), then (150, 50).
  return QTransform::fromTranslate(-o.dx, -o.dy) * t * QTransform::fromTranslate(o.dx, o.dy);
}

void RenderTransform::paint(PaintingContext& ctx, Offset offset) {
  if (!child_) return;
  QTransform t = effective();
  // Identity and pure shifts need only an offset, which spares pushing a transform.
  if (t.isIdentity()) return ctx.paintChild(child_, offset);
  if (t.type() == QTransform::TxTranslate) return ctx.paintChild(child_, offset + Offset(t.dx(), t.dy()));
  ctx.pushTransform(needsCompositing(), offset, t, [this](PaintingContext& c, Offset o) { c.paintChild(child_, o); });
}

bool RenderTransform::hitTestChildren(HitTestResult& r, Offset p) {
  if (!child_) return false;
  if (!transformHitTests_) return RenderProxyBox::hitTestChildren(r, p);
  return r.addWithPaintTransform(effective(), p, [this](HitTestResult& rr, Offset pp) { return child_->hitTest(rr, pp); });
}

// The own matrix stands on the left, so a child's point passes through it before the transform
// gathered in t.
void RenderTransform::applyPaintTransform(const RenderObject*, QTransform& t) const { t = effective() * t; }
std::unique_ptr<RenderObject> Transform::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderTransform>();
  updateRenderObject(c, *r);
  return r;
}

void Transform::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderTransform&>(ro);
  r.setTransform(transform);
  r.setAlignment(alignment);
  r.setOrigin(origin);
  r.setTransformHitTests(transformHitTests);
  r.setEnabled(enabled);
}

std::unique_ptr<RenderObject> FractionalTranslation::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderTransform>();
  updateRenderObject(c, *r);
  return r;
}

void FractionalTranslation::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderTransform&>(ro);
  r.setAlignment(std::nullopt);
  r.setFractionalTranslation(translation);
  r.setTransformHitTests(transformHitTests);
}

}  // namespace tk
