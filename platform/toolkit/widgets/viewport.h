#pragma once
// The viewport: lays slivers out along the scroll position.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/sliver.h"
#include <QTransform>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tk {

class HitTestResult;
class PaintingContext;
class PipelineOwner;
class ScrollPosition;

// Lays its slivers out one after another from the scroll position's offset, with a cache extent
// beyond either edge, and corrects the offset (a bounded number of passes) when a sliver asks.
// Sized by its parent unless it shrink-wraps its content. The position belongs to the scrollable.
class RenderViewport : public RenderBox {
 public:
  AxisDirection axisDirection() const { return axisDirection_; }
  double cacheExtent() const { return cacheExtent_; }
  bool cacheExtentInViewports() const { return cacheExtentInViewports_; }
  bool shrinkWrap() const { return shrinkWrap_; }
  Clip clip() const { return clip_; }
  // The clip marks paint, the rest layout, on a change.
  void setAxisDirection(AxisDirection v) { if (v == axisDirection_) return; axisDirection_ = v; markNeedsLayout(); }
  void setCacheExtent(double v) { if (v == cacheExtent_) return; cacheExtent_ = v; markNeedsLayout(); }
  void setCacheExtentInViewports(bool v) { if (v == cacheExtentInViewports_) return; cacheExtentInViewports_ = v; markNeedsLayout(); }
  void setShrinkWrap(bool v) { if (v == shrinkWrap_) return; shrinkWrap_ = v; markNeedsLayout(); }
  void setClip(Clip v) { if (v == clip_) return; clip_ = v; markNeedsPaint(); }
  // Listens to the position while attached and lays out again when it moves.
  void setOffset(ScrollPosition* p);
  ScrollPosition* offset() const { return offset_; }
  const std::vector<RenderSliver*>& slivers() const { return slivers_; }
  void setRenderChildren(const std::vector<RenderObject*>& c) override;
  void removeRenderChild(RenderObject* c) override;
  void visitChildren(const std::function<void(RenderObject*)>& fn) const override { for (auto* s : slivers_) fn(s); }
  void attach(PipelineOwner* o) override;
  void detach() override;
  bool sizedByParent() const override { return !shrinkWrap_; }
  void performResize() override;
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override { return c.biggest(); }
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestChildren(HitTestResult& r, Offset p) override;
  void applyPaintTransform(const RenderObject* child, QTransform& t) const override;
  // The scroll offset that puts `target` at `alignment` (0: leading edge, 1: trailing edge).
  // A stand-in child of a sliver (one it does not list) is placed by the slivers' child scroll
  // offsets instead of by paint transforms.
  double getOffsetToReveal(RenderObject* target, double alignment, Rect* revealedRect = nullptr);
  bool isRepaintBoundary() const override { return true; }
  int lastLayoutPasses() const { return passes_; }
  double paintOffsetOf(const RenderSliver* s) const;

 private:
  std::optional<double> standInOffsetToReveal(RenderObject* target, double alignment, Rect* revealedRect);
  double layoutOnce(double correctedOffset);
  AxisDirection axisDirection_ = AxisDirection::down;
  double cacheExtent_ = 250;
  bool cacheExtentInViewports_ = false;
  bool shrinkWrap_ = false;
  Clip clip_ = Clip::hardEdge;
  ScrollPosition* offset_ = nullptr;
  int token_ = 0;
  std::vector<RenderSliver*> slivers_;
  std::map<const RenderSliver*, double> layoutOffsets_;
  double contentExtent_ = 0;
  int passes_ = 0;
  bool overflow_ = false;
};

// Lays slivers out along a scroll position (RenderViewport).
class Viewport : public MultiChildRenderObjectView {
 public:
  Viewport(ScrollPosition* offset, Views slivers) : MultiChildRenderObjectView(std::move(slivers)), offset(offset) {}
  ScrollPosition* offset;
  AxisDirection axisDirection = AxisDirection::down;
  double cacheExtent = 250;
  bool shrinkWrap = false;
  Clip clip = Clip::hardEdge;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
