#pragma once
// Insets its child by padding.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <optional>
#include <utility>

namespace tk {

// Lays its child out inside the constraints deflated by the padding and sizes itself around it.
class RenderPadding : public RenderProxyBox {
 public:
  const EdgeInsets& padding() const { return padding_; }
  // Marks layout when the padding changes.
  void setPadding(EdgeInsets p) { if (p == padding_) return; padding_ = p; markNeedsLayout(); }
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override;

 private:
  EdgeInsets padding_;
};

// Insets its child (RenderPadding).
class Padding : public SingleChildRenderObjectView {
 public:
  Padding(EdgeInsets p, ViewPtr child = {}) : SingleChildRenderObjectView(std::move(child)), padding(p) {}
  EdgeInsets padding;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
