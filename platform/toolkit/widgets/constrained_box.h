#pragma once
// Adds constraints to its child; fixed sizes.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <utility>

namespace tk {

// Lays its child out with the additional constraints enforced within its own.
class RenderConstrainedBox : public RenderProxyBox {
 public:
  const BoxConstraints& additional() const { return additional_; }
  // Marks layout when the constraints change.
  void setAdditional(const BoxConstraints& c) { if (c == additional_) return; additional_ = c; markNeedsLayout(); }
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;

 private:
  BoxConstraints additional_;
};

// Adds constraints to its child (RenderConstrainedBox).
class ConstrainedBox : public SingleChildRenderObjectView {
 public:
  ConstrainedBox(BoxConstraints c, ViewPtr child = {}) : SingleChildRenderObjectView(std::move(child)), constraints(c) {}
  BoxConstraints constraints;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// A box of a fixed width and height (a negative one is free); expand fills, shrink is empty.
class SizedBox : public ConstrainedBox {
 public:
  // A negative extent leaves that axis free.
  SizedBox(double w, double h, ViewPtr child = {}) : ConstrainedBox(BoxConstraints::tightFor(w, h), std::move(child)) {}
  static std::shared_ptr<SizedBox> expand(ViewPtr child = {}) { return mk<SizedBox>(kInfinity, kInfinity, std::move(child)); }
  static std::shared_ptr<SizedBox> shrink(ViewPtr child = {}) { return mk<SizedBox>(0, 0, std::move(child)); }
};

}  // namespace tk
