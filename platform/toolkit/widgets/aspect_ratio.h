#pragma once
// Sizes its child to an aspect ratio.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <utility>

namespace tk {

// Sizes itself, and its child tightly, to width / height = the ratio within the constraints.
class RenderAspectRatio : public RenderProxyBox {
 public:
  double aspectRatio() const { return aspectRatio_; }
  // Marks layout when the ratio changes.
  void setAspectRatio(double r) { if (r == aspectRatio_) return; aspectRatio_ = r; markNeedsLayout(); }
  Size applyRatio(const BoxConstraints& c) const;
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override { return applyRatio(c); }

 private:
  double aspectRatio_ = 1;
};

// Sizes its child to an aspect ratio (RenderAspectRatio).
class AspectRatio : public SingleChildRenderObjectView {
 public:
  AspectRatio(double r, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), ratio(r) {}
  double ratio;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
