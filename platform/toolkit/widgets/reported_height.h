#pragma once
// A box that reports a different height to its parent than it paints.
#include "platform/toolkit/rendering/proxy_box.h"

namespace tk {

// Lays its child out like a proxy box but reports the given height (within the constraints) as its
// own; the child still paints at its full size.
class RenderReportedHeight : public RenderProxyBox {
 public:
  double reportedHeight() const { return reportedHeight_; }
  // Marks layout when the height changes.
  void setReportedHeight(double h) { if (h == reportedHeight_) return; reportedHeight_ = h; markNeedsLayout(); }
  void performLayout() override;

 private:
  double reportedHeight_ = 0;
};

}  // namespace tk
