#pragma once
// Lazy lists of fixed or measured extents.
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/sliver_multi_box.h"
#include <memory>
#include <utility>

namespace tk {

class BuildContext;

// Every child has the same main-axis extent: layout is arithmetic.
// Every child has the same main-axis extent, so layout is arithmetic: only the children in the
// visible and cache range are made.
class RenderSliverFixedExtentList : public RenderSliverMultiBoxAdaptor {
 public:
  using RenderSliverMultiBoxAdaptor::RenderSliverMultiBoxAdaptor;
  double itemExtent() const { return itemExtent_; }
  // Marks layout when the extent changes.
  void setItemExtent(double v) { if (v == itemExtent_) return; itemExtent_ = v; markNeedsLayout(); }
  void performLayout() override;

 private:
  double itemExtent_ = 48;
};

// Children of any extent, measured as they are laid out.
class RenderSliverList : public RenderSliverMultiBoxAdaptor {
 public:
  using RenderSliverMultiBoxAdaptor::RenderSliverMultiBoxAdaptor;
  void performLayout() override;
};

// A lazy list of measured children (RenderSliverList).
class SliverList : public SliverMultiBoxView {
 public:
  using SliverMultiBoxView::SliverMultiBoxView;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& ctx) const override;
};

// A lazy list of children of one extent (RenderSliverFixedExtentList).
class SliverFixedExtentList : public SliverMultiBoxView {
 public:
  SliverFixedExtentList(SliverChildBuilderDelegate d, double extent) : SliverMultiBoxView(std::move(d)), itemExtent(extent) {}
  double itemExtent;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& ctx) const override;
  void updateRenderObject(BuildContext& ctx, RenderObject& r) const override;
};

}  // namespace tk
