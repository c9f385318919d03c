#pragma once
// The base of slivers that wrap one sliver child: child bookkeeping, pass-through layout, paint
// and hit testing, and a handle that keeps the clip layer a subclass pushes.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/sliver.h"
#include <QTransform>
#include <functional>
#include <vector>

namespace tk {

class HitTestResult;
class PaintingContext;

// A sliver with at most one sliver child that, unless a subclass says otherwise, takes the
// child's geometry as its own and paints and hits the child where it is. The child's element
// owns it; the clip layer pushed through `clipLayer()` is kept across frames and released with
// this object.
class RenderProxySliver : public RenderSliver {
 public:
  RenderSliver* child() const { return child_; }
  void setRenderChildren(const std::vector<RenderObject*>& c) override;
  void removeRenderChild(RenderObject* c) override;
  void visitChildren(const std::function<void(RenderObject*)>& fn) const override {
    if (child_) fn(child_);
  }
  // Lays the child out with the same constraints; zero geometry without a child.
  void performLayout() override;
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestChildren(HitTestResult& r, double m, double c) override;
  // Where the child paints, along the main axis, relative to this sliver's painted start.
  double childMainAxisPosition(const RenderObject*) const override { return childPaintOffset_; }
  void applyPaintTransform(const RenderObject* child, QTransform& t) const override;
  // The kept clip layer (empty until a clip is pushed with it).
  LayerHandle<ClipPathLayer>& clipLayer() { return clipLayer_; }

 protected:
  // Set by a subclass's layout: the child painted this far down (or up, when negative).
  double childPaintOffset_ = 0;

 private:
  RenderSliver* child_ = nullptr;
  LayerHandle<ClipPathLayer> clipLayer_;
};

}  // namespace tk
