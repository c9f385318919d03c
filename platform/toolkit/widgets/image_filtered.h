#pragma once
// Blurs its child.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/proxy_box.h"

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

}  // namespace tk
