#pragma once
// A viewport that shows a window of one child scrolled along both axes.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/widgets/element.h"
#include <utility>

namespace tk {

class ScrollPosition;

// Lays its child out unbounded along both axes (or bounded to the viewport on an axis without a
// position), paints it shifted by the two positions' pixels inside its own box, and reports the
// extents to both positions. Scrolling repaints only: a child that paints lazily reads
// `visibleContentRect()` from its parent. The positions are not owned and must outlive it.
class RenderTwoAxisViewport : public RenderProxyBox {
 public:
  ~RenderTwoAxisViewport() override;
  ScrollPosition* vertical() const { return vertical_; }
  ScrollPosition* horizontal() const { return horizontal_; }
  // Each marks layout when the position changes.
  void setVertical(ScrollPosition* p);
  void setHorizontal(ScrollPosition* p);
  // The part of the child's box that shows, in the child's coordinates.
  Rect visibleContentRect() const;
  Offset scrollOffset() const;
  bool isRepaintBoundary() const override { return true; }
  void attach(PipelineOwner* o) override;
  void detach() override;
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override { return c.biggest(); }
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestChildren(HitTestResult& r, Offset p) override;
  void applyPaintTransform(const RenderObject* child, QTransform& t) const override;

 private:
  void listen();
  void unlisten();
  ScrollPosition* vertical_ = nullptr;
  ScrollPosition* horizontal_ = nullptr;
  int vToken_ = 0, hToken_ = 0;
};

// Shows a window of `child` scrolled by the two positions (RenderTwoAxisViewport).
class TwoAxisViewport : public SingleChildRenderObjectView {
 public:
  TwoAxisViewport(ScrollPosition* vertical, ScrollPosition* horizontal, ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)), vertical(vertical), horizontal(horizontal) {}
  ScrollPosition* vertical;
  ScrollPosition* horizontal;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
