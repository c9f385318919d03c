#pragma once
// Several slivers laid out one after another as one sliver.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/sliver.h"
#include <QTransform>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tk {

class HitTestResult;
class PaintingContext;

// Lays its slivers out in order along the main axis and reports them as one geometry; a child
// that paints past the group's end (a pinned header) is pushed back inside it. The element owns
// the children; the group keeps their places.
class RenderSliverMainAxisGroup : public RenderMultiSliver {
 public:
  void performLayout() override;
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestChildren(HitTestResult& r, double m, double c) override;
  // Physical offset of a child's painted start from the group's painted start, along the main axis.
  double childMainAxisPosition(const RenderObject* child) const override;
  // How far into the group's scroll extent the child starts.
  double childScrollOffset(const RenderObject* child) const override;
  void applyPaintTransform(const RenderObject* child, QTransform& t) const override;

 private:
  struct Place {
    double scrollOffset = 0, paintOffset = 0;
  };
  void forgetChild(const RenderObject* c) override { places_.erase(c); }
  std::unordered_map<const RenderObject*, Place> places_;
};

// Lays `slivers` out one after another as one sliver (RenderSliverMainAxisGroup), e.g. a header,
// a list and a footer that pad and scroll together.
class SliverMainAxisGroup : public MultiChildRenderObjectView {
 public:
  explicit SliverMainAxisGroup(Views slivers) : MultiChildRenderObjectView(std::move(slivers)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
};

}  // namespace tk
