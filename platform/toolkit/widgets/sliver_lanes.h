#pragma once
// Slivers laid out side by side across the scroll axis, as lanes of one sliver.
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

// Gives each child sliver an equal share of the cross axis, less `gap` between neighbours, and
// lays every one out with the same scroll offset, so they scroll as one: the group scrolls,
// paints and caches as far as its longest lane. Each lane paints and hits in its own strip. The
// element owns the children.
class RenderSliverLanes : public RenderMultiSliver {
 public:
  double gap() const { return gap_; }
  // Marks layout when the gap changes.
  void setGap(double v);
  void performLayout() override;
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestChildren(HitTestResult& r, double m, double c) override;
  // The cross-axis extent of one lane at the last layout.
  double laneExtent() const { return lane_; }
  // Where lane `i` starts along the cross axis.
  double laneStart(size_t i) const;
  double childScrollOffset(const RenderObject*) const override { return 0; }
  void applyPaintTransform(const RenderObject* child, QTransform& t) const override;

 private:
  size_t indexOf(const RenderObject* c) const;
  double gap_ = 0;
  double lane_ = 0;
};

// Lays `slivers` out side by side, each in an equal share of the width less `gap` between them
// (RenderSliverLanes).
class SliverLanes : public MultiChildRenderObjectView {
 public:
  SliverLanes(Views slivers, double gap = 0) : MultiChildRenderObjectView(std::move(slivers)), gap(gap) {}
  double gap;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
