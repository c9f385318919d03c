/*
 * Declares a render sliver that holds one sliver child inside edge insets, and the view that
 * creates and updates it. The insets are stored by side and turned into leading and trailing ones
 * on demand, from the axis direction in the current constraints. The view carries the padding as
 * plain data and hands it over through setPadding, where an equal value costs no layout.
 */
#pragma once
// Insets a sliver.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/sliver.h"
#include <QTransform>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tk {

class HitTestResult;
class PaintingContext;

// Lays its sliver out inside the padding, which scrolls with it.
class RenderSliverPadding : public RenderSliver {
 public:
  const EdgeInsets& padding() const { return padding_; }
  // Marks layout when the padding changes.
  void setPadding(const EdgeInsets& v) { if (v == padding_) return; padding_ = v; markNeedsLayout(); }

  RenderSliver* child() const { return child_; }
  void setRenderChildren(const std::vector<RenderObject*>& c) override;
  // Any other object is ignored, so a late removal of a replaced child leaves the current one in
  // place.
  void removeRenderChild(RenderObject* c) override { if (c == child_) { dropChild(child_); child_ = nullptr; } }
  void visitChildren(const std::function<void(RenderObject*)>& fn) const override { if (child_) fn(child_); }
  void performLayout() override;
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestChildren(HitTestResult& r, double m, double c) override;
  double childMainAxisPosition(const RenderObject*) const override;
  // The child's own zero lies just past the leading inset.
  double childScrollOffset(const RenderObject*) const override { return before(); }
  void applyPaintTransform(const RenderObject* child, QTransform& t) const override;

 private:
  std::pair<double, double> mainAxisInsets() const;
  // Read from the constraints at each call, so it needs them set and follows a change of
  // direction.
  double before() const { return mainAxisInsets().first; }
  double after() const { return mainAxisInsets().second; }
  EdgeInsets padding_;
  RenderSliver* child_ = nullptr;
};

// Insets a sliver (RenderSliverPadding).
class SliverPadding : public SingleChildRenderObjectView {
 public:
  SliverPadding(EdgeInsets p, ViewPtr sliver) : SingleChildRenderObjectView(std::move(sliver)), padding(p) {}
  EdgeInsets padding;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
