#pragma once
// Paints a shape decoration (fill, shadows and a shape border's line) behind or in front of its child.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <utility>

namespace tk {

class PaintingContext;

// Paints its decoration over its box, behind the child or (foreground) in front of it; hit where
// the shape covers, when it has a fill.
class RenderShapeDecoratedBox : public RenderProxyBox {
 public:
  const ShapeDecoration& decoration() const { return decoration_; }
  bool foreground() const { return foreground_; }
  // Each marks paint on a change.
  void setDecoration(const ShapeDecoration& d) { if (d == decoration_) return; decoration_ = d; markNeedsPaint(); }
  void setForeground(bool v) { if (v == foreground_) return; foreground_ = v; markNeedsPaint(); }
  bool hitTestSelf(Offset p) override;
  void paint(PaintingContext& ctx, Offset offset) override;

 private:
  ShapeDecoration decoration_;
  bool foreground_ = false;
};

// Paints a shape decoration around its child (RenderShapeDecoratedBox).
class ShapeDecoratedBox : public SingleChildRenderObjectView {
 public:
  ShapeDecoratedBox(ShapeDecoration d, ViewPtr child = {}) : SingleChildRenderObjectView(std::move(child)), decoration(std::move(d)) {}
  ShapeDecoration decoration;
  bool foreground = false;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
