#pragma once
// Limits its child's size where the constraints are unbounded.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <utility>

namespace tk {

// Caps an unbounded maximum of its constraints at the limit; bounded ones pass unchanged.
class RenderLimitedBox : public RenderProxyBox {
 public:
  double maxWidth() const { return maxWidth_; }
  double maxHeight() const { return maxHeight_; }
  // Each marks layout when the limit changes.
  void setMaxWidth(double w) { if (w == maxWidth_) return; maxWidth_ = w; markNeedsLayout(); }
  void setMaxHeight(double h) { if (h == maxHeight_) return; maxHeight_ = h; markNeedsLayout(); }
  BoxConstraints limit(const BoxConstraints& c) const;
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;

 private:
  double maxWidth_ = kInfinity, maxHeight_ = kInfinity;
};

// Limits its child where the constraints are unbounded (RenderLimitedBox).
class LimitedBox : public SingleChildRenderObjectView {
 public:
  LimitedBox(double mw, double mh, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), maxWidth(mw), maxHeight(mh) {}
  double maxWidth, maxHeight;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
