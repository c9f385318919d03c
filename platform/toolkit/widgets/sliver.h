#pragma once
// Slivers: render objects laid out along a viewport's scroll axis.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/render_object.h"
#include <QString>
#include <QTransform>
#include <functional>
#include <optional>
#include <vector>

namespace tk {

class HitTestResult;
class RenderBox;

// The user's scrolling direction relative to the axis, and the direction slivers grow in.
enum class ScrollDirection { idle, forward, reverse };
enum class GrowthDirection { forward, reverse };

// What a viewport gives a sliver: the axis, the scroll offset into it, and how much remains to
// paint and to cache.
struct SliverConstraints {
  AxisDirection axisDirection = AxisDirection::down;
  GrowthDirection growthDirection = GrowthDirection::forward;
  ScrollDirection userScrollDirection = ScrollDirection::idle;
  double scrollOffset = 0, precedingScrollExtent = 0, overlap = 0, remainingPaintExtent = 0, crossAxisExtent = 0;
  AxisDirection crossAxisDirection = AxisDirection::right;
  double viewportMainAxisExtent = 0, remainingCacheExtent = 0, cacheOrigin = 0;
  Axis axis() const { return axisOf(axisDirection); }
  BoxConstraints asBoxConstraints(double minExtent = 0, double maxExtent = kInfinity) const {
    return axis() == Axis::vertical ? BoxConstraints{crossAxisExtent, crossAxisExtent, minExtent, maxExtent}
                                    : BoxConstraints{minExtent, maxExtent, crossAxisExtent, crossAxisExtent};
  }
  bool operator==(const SliverConstraints&) const = default;
};

// What a sliver reports: how far it scrolls, paints and lays out, and a correction of the scroll
// offset when it found its estimate wrong.
struct SliverGeometry {
  double scrollExtent = 0, paintExtent = 0, paintOrigin = 0, layoutExtent = 0, maxPaintExtent = 0,
         maxScrollObstructionExtent = 0, hitTestExtent = 0, cacheExtent = 0;
  bool visible = false, hasVisualOverflow = false;
  std::optional<double> scrollOffsetCorrection;
  // Fills layout, hit-test and cache extents from the paint extent when not given.
  static SliverGeometry make(double scrollExtent, double paintExtent, double maxPaintExtent,
                             std::optional<double> layoutExtent = {}, std::optional<double> cacheExtent = {},
                             bool hasVisualOverflow = false);
};

// A render object laid out by sliver constraints into a geometry (the output of its layout,
// like a box's size).
class RenderSliver : public RenderObject {
 public:
  const SliverConstraints& constraints() const { return constraints_; }
  SliverGeometry geometry;
  void layout(const SliverConstraints& c, bool parentUsesSize = false);
  void performLayout() override {}
  Rect paintBounds() const override;
  // Positions along the main and cross axes, relative to the sliver's visible start.
  virtual bool hitTest(HitTestResult& r, double mainAxisPosition, double crossAxisPosition);
  virtual bool hitTestSelf(double, double) { return false; }
  virtual bool hitTestChildren(HitTestResult& r, double mainAxisPosition, double crossAxisPosition) { return false; }
  double calculatePaintOffset(const SliverConstraints& c, double from, double to) const;
  double calculateCacheOffset(const SliverConstraints& c, double from, double to) const;
  // Where a child box sits along the main axis relative to the visible start.
  virtual double childMainAxisPosition(const RenderObject* child) const { return 0; }
  virtual double childScrollOffset(const RenderObject* child) const { return 0; }
  void applyPaintTransform(const RenderObject* child, QTransform& t) const override;
  Offset childPaintOffset(const RenderBox* child, double mainPos) const;
  QString describe() const override;

 private:
  SliverConstraints constraints_;
  bool hasConstraints_ = false;
};

// A sliver whose children are slivers, in order; the element owns them. Subclasses lay them out
// and hear of each child that leaves through `forgetChild`.
class RenderMultiSliver : public RenderSliver {
 public:
  const std::vector<RenderSliver*>& children() const { return children_; }
  void setRenderChildren(const std::vector<RenderObject*>& c) override;
  void removeRenderChild(RenderObject* c) override;
  void visitChildren(const std::function<void(RenderObject*)>& fn) const override {
    for (auto* c : children_) fn(c);
  }

 protected:
  virtual void forgetChild(const RenderObject*) {}
  std::vector<RenderSliver*> children_;
};

}  // namespace tk
