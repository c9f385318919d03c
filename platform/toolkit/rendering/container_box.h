/*
 * Declares a box that holds its children as an ordered list of raw pointers and offers default
 * painting, hit testing and baseline lookups over them.
 */
#pragma once
// A box with a list of children.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include <functional>
#include <optional>
#include <vector>

namespace tk {

class HitTestResult;
class PaintingContext;
class RenderObject;

// A box with a list of children.
class RenderContainerBox : public RenderBox {
 public:
  const std::vector<RenderBox*>& children() const { return children_; }
  void setRenderChildren(const std::vector<RenderObject*>& children) override;
  // The default index of -1 appends.
  void insert(RenderBox* child, int index = -1);
  void removeChild(RenderBox* child);
  // An object that is not a box cannot be in the list, so it is ignored.
  void removeRenderChild(RenderObject* c) override { if (auto* b = dynamic_cast<RenderBox*>(c)) removeChild(b); }
  void visitChildren(const std::function<void(RenderObject*)>& fn) const override {
    // `fn` must not add or remove children, since that would invalidate the running iteration.
    for (auto* c : children_) fn(c);
  }
  void defaultPaint(PaintingContext& ctx, Offset offset);
  bool defaultHitTestChildren(HitTestResult& r, Offset position);  // last child first
  std::optional<double> defaultFirstBaseline(TextBaseline b);
  std::optional<double> defaultHighestBaseline(TextBaseline b);

 protected:
  std::vector<RenderBox*> children_;
};

}  // namespace tk
