/*
 * Forwards layout, intrinsic sizes, baseline, painting and hit testing to a single optional child,
 * so that a subclass overrides just the parts it changes.
 */
#pragma once
// A box with at most one child, sized like it by default.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include <functional>
#include <optional>
#include <vector>

namespace tk {

class HitTestResult;
class PaintingContext;
class RenderObject;

// A box with at most one child, which it sizes to by default.
class RenderProxyBox : public RenderBox {
 public:
  RenderBox* child() const { return child_; }
  void setChild(RenderBox* c);
  void setRenderChildren(const std::vector<RenderObject*>& children) override;
  // Reached from adoptChild when the child moves to another parent; a pointer that is not the
  // current child is ignored.
  void removeRenderChild(RenderObject* c) override { if (c == child_) setChild(nullptr); }
  void visitChildren(const std::function<void(RenderObject*)>& fn) const override {
    if (child_) fn(child_);
  }
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double h) override { return child_ ? child_->getMinIntrinsicWidth(h) : 0; }
  double computeMaxIntrinsicWidth(double h) override { return child_ ? child_->getMaxIntrinsicWidth(h) : 0; }
  double computeMinIntrinsicHeight(double w) override { return child_ ? child_->getMinIntrinsicHeight(w) : 0; }
  double computeMaxIntrinsicHeight(double w) override { return child_ ? child_->getMaxIntrinsicHeight(w) : 0; }
  // The child's baseline is passed on without adding an offset, which holds because performLayout
  // puts the child at zero; a subclass that shifts the child has to account for it.
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override {
    return child_ ? child_->getDistanceToBaseline(b, true) : std::nullopt;
  }
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestChildren(HitTestResult& r, Offset position) override;

 protected:
  // Not owned. Change it through setChild, which keeps parent links and attachment in step.
  RenderBox* child_ = nullptr;
};

}  // namespace tk
