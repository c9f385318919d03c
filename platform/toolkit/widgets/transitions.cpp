/*
 * Builds each transition from a ListenableBuilder that reads the animation's current value and
 * wraps the child in a view for it. The child is given to the builder once and handed back on
 * every run, so only the wrapper is new. The animation is captured as a raw pointer and must stay
 * alive as long as the view. Fade, scale and slide leave layout to existing views, while the size
 * transition has its own render object.
 */
#include "platform/toolkit/widgets/transitions.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/transform.h"
#include <algorithm>
#include <memory>
#include <utility>

namespace tk {

std::shared_ptr<View> FadeTransition(Animation* a, ViewPtr child) {
  return mk<ListenableBuilder>(a, [a](BuildContext&, const ViewPtr& c) -> ViewPtr { return mk<Opacity>(a->value(), c); }, child);
}

std::shared_ptr<View> ScaleTransition(Animation* a, ViewPtr child, Alignment al) {
  return mk<ListenableBuilder>(a, [a, al](BuildContext&, const ViewPtr& c) -> ViewPtr {
    auto t = Transform::scale(a->value(), c);
    t->alignment = al;
    return t;
  }, child);
}

// Offsets are fractions of the child's size: from (0, 1) to (0, 0) at 0.25 gives (0, 0.75), so a
// child 200 high sits 150 down.
std::shared_ptr<View> SlideTransition(Animation* a, Offset b, Offset e, ViewPtr child) {
  return mk<ListenableBuilder>(a, [a, b, e](BuildContext&, const ViewPtr& c) -> ViewPtr {
    return mk<FractionalTranslation>(Offset::lerp(b, e, a->value()), c);
  }, child);
}

namespace {
// Lays its child out unbounded along the axis and takes the factor of its extent there, clipping
// the rest.
class RenderSizeFactor : public RenderProxyBox {
 public:
  // Each marks layout when the value changes.
  void setFactor(double f) { if (f == factor_) return; factor_ = f; markNeedsLayout(); }
  void setAxis(Axis a) { if (a == axis_) return; axis_ = a; markNeedsLayout(); }
  // The child gets its full extent along the axis whatever the factor, so it does not reflow while
  // the animation runs. A child of 100 by 200 at factor 0.25 gives 100 by 50, but a minimum height
  // of 80 from the parent would raise that to 80.
  void performLayout() override {
    if (!child_) { size = constraints().smallest(); return; }
    child_->layout(axis_ == Axis::vertical ? BoxConstraints(constraints().minWidth, constraints().maxWidth, 0, kInfinity)
                                           : BoxConstraints(0, kInfinity, constraints().minHeight, constraints().maxHeight), true);
    Size cs = child_->size;
    size = constraints().constrain(axis_ == Axis::vertical ? Size(cs.width, cs.height * factor_) : Size(cs.width * factor_, cs.height));
  }
  void paint(PaintingContext& ctx, Offset o) override {
    if (!child_ || factor_ <= 0) return;
    // The child is painted from its own start at full size, so the clip cuts off its far end.
    ctx.pushClipRect(needsCompositing(), o, Rect::fromOffsetSize({}, size), [this](PaintingContext& c, Offset oo) { c.paintChild(child_, oo); });
  }

 private:
  double factor_ = 1;
  Axis axis_ = Axis::vertical;
};

class SizeFactorView : public SingleChildRenderObjectView {
 public:
  SizeFactorView(double f, Axis a, ViewPtr c) : SingleChildRenderObjectView(std::move(c)), factor(f), axis(a) {}
  double factor;
  Axis axis;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& c) const override {
    auto r = std::make_unique<RenderSizeFactor>();
    updateRenderObject(c, *r);
    return r;
  }
  void updateRenderObject(BuildContext&, RenderObject& ro) const override {
    auto& r = static_cast<RenderSizeFactor&>(ro);
    r.setFactor(factor);
    r.setAxis(axis);
  }
};
}  // namespace

std::shared_ptr<View> SizeTransition(Animation* a, ViewPtr child, Axis axis) {
  return mk<ListenableBuilder>(a, [a, axis](BuildContext&, const ViewPtr& c) -> ViewPtr {
    // A curve may undershoot zero, which would give a negative extent. Values above 1 pass through
    // and make the box larger than the child.
    return mk<SizeFactorView>(std::max(0.0, a->value()), axis, c);
  }, child);
}

}  // namespace tk
