#pragma once
// Blurs its child.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/widgets/element.h"

namespace tk {

class PaintingContext;

// Paints its child through a Gaussian-blur image-filter layer.
class RenderImageFiltered : public RenderProxyBox {
 public:
  double sigma() const { return sigma_; }
  // Marks paint when the sigma changes.
  void setSigma(double v) { if (v == sigma_) return; sigma_ = v; markNeedsPaint(); }

  bool alwaysNeedsCompositing() const override { return child_ != nullptr; }
  void paint(PaintingContext& ctx, Offset offset) override;

 private:
  double sigma_ = 0;
};

// Blurs its child by `sigma` (logical pixels).
class ImageFiltered : public SingleChildRenderObjectView {
 public:
  ImageFiltered(double sigma, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), sigma(sigma) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& ctx) const override {
    auto r = std::make_unique<RenderImageFiltered>();
    updateRenderObject(ctx, *r);
    return r;
  }
  void updateRenderObject(BuildContext&, RenderObject& ro) const override { static_cast<RenderImageFiltered&>(ro).setSigma(sigma); }
  double sigma;
};

}  // namespace tk
