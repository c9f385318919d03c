#pragma once
// The root of the render tree: the window's size and pixel ratio.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/proxy_box.h"

namespace tk {

class HitTestResult;

// The root: sizes itself to the window, a repaint boundary owning the root layer.
class RenderView : public RenderProxyBox {
 public:
  void setConfiguration(Size logicalSize, double dpr);
  Size windowSize() const { return windowSize_; }
  double devicePixelRatio() const { return dpr_; }
  bool isRepaintBoundary() const override { return true; }
  void performLayout() override;
  bool hitTest(HitTestResult& r, Offset position) override;
  void prepareInitialFrame();

 private:
  Size windowSize_{800, 600};
  double dpr_ = 1.0;
};

}  // namespace tk
