#pragma once
// Scales and positions its child by a box fit.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/box_fit.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <QTransform>
#include <memory>
#include <utility>

namespace tk {

class HitTestResult;
class PaintingContext;

// Lays its child out at its natural size and scales it into its own size by the fit, aligned;
// clips the overflow when asked.
class RenderFittedBox : public RenderProxyBox {
 public:
  BoxFit fit() const { return fit_; }
  const Alignment& alignment() const { return alignment_; }
  Clip clip() const { return clip_; }
  // The fit and the alignment mark layout (they place the child), the clip paint, on a change.
  void setFit(BoxFit v) { if (v == fit_) return; fit_ = v; markNeedsLayout(); }
  void setAlignment(Alignment v) { if (v == alignment_) return; alignment_ = v; markNeedsLayout(); }
  void setClip(Clip v) { if (v == clip_) return; clip_ = v; markNeedsPaint(); }
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestChildren(HitTestResult& r, Offset position) override;
  void applyPaintTransform(const RenderObject* child, QTransform& t) const override;
 private:
  void updateTransform();
  BoxFit fit_ = BoxFit::contain;
  Alignment alignment_;
  Clip clip_ = Clip::none;
  QTransform transform_;
};

// Scales and positions its child by a box fit (RenderFittedBox).
class FittedBox : public SingleChildRenderObjectView {
 public:
  FittedBox(BoxFit f, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), fit(f) {}
  BoxFit fit;
  Alignment alignment;
  Clip clip = Clip::none;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
