#pragma once
// Paints its child partly transparent.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <utility>

namespace tk {

class PaintingContext;

// Paints its child through an opacity layer; fully transparent skips the child, fully opaque
// paints it directly.
class RenderOpacity : public RenderProxyBox {
 public:
  double opacity() const { return opacity_; }
  // Marks paint when the opacity changes, and compositing when it crosses 0 or 1.
  void setOpacity(double o);
  bool alwaysNeedsCompositing() const override { return child_ && opacity_ > 0 && opacity_ < 1; }
  void paint(PaintingContext& ctx, Offset offset) override;

 private:
  double opacity_ = 1.0;
};

// Paints its child partly transparent (RenderOpacity).
class Opacity : public SingleChildRenderObjectView {
 public:
  Opacity(double o, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), opacity(o) {}
  double opacity;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
