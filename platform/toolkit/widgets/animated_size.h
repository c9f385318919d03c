#pragma once
// Animates its size towards its child's.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/ticker.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <optional>
#include <utility>

namespace tk {

class PaintingContext;

// Animates its size towards its child's whenever the child's size changes, on its own ticker;
// positions the child by the alignment and clips it while the sizes differ (unless told not to).
class RenderAnimatedSize : public RenderProxyBox {
 public:
  RenderAnimatedSize();
  ~RenderAnimatedSize() override;
  Duration duration() const { return duration_; }
  const CurvePtr& curve() const { return curve_; }
  const Alignment& alignment() const { return alignment_; }
  // The duration and curve apply from the next size change; the alignment marks layout on a change.
  void setDuration(Duration d) { duration_ = d; }
  void setCurve(CurvePtr c) { curve_ = std::move(c); }
  void setAlignment(Alignment a) { if (a == alignment_) return; alignment_ = a; markNeedsLayout(); }
  void setClip(Clip c) { if (c == clip_) return; clip_ = c; markNeedsPaint(); }
  void performLayout() override;
  void paint(PaintingContext& ctx, Offset offset) override;
  void detach() override;
  bool isAnimating() const { return ticker_.isActive(); }

 private:
  Duration duration_ = ms(200);
  CurvePtr curve_ = curves::linear;
  Alignment alignment_ = Alignment::center();
  Clip clip_ = Clip::hardEdge;
  Ticker ticker_;
  std::optional<Size> from_, to_;
  Size current_;
  double t_ = 1;
};

// Animates its size towards its child's (RenderAnimatedSize).
class AnimatedSize : public SingleChildRenderObjectView {
 public:
  explicit AnimatedSize(ViewPtr child, Duration d = ms(200)) : SingleChildRenderObjectView(std::move(child)), duration(d) {}
  Duration duration;
  CurvePtr curve = curves::linear;
  Alignment alignment = Alignment::center();
  Clip clip = Clip::hardEdge;  // none: a child larger than the box paints beyond it
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
