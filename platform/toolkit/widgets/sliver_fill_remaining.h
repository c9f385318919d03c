#pragma once
// A box in a scroll view that fills what the viewport has left after the slivers before it.
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include <memory>
#include <utility>

namespace tk {

// Lays its box out at least as long as the viewport's extent less the scroll extent of the
// slivers before it (nothing when they fill it), longer when the content needs more.
class RenderSliverFillRemaining : public RenderSliverToBoxAdapter {
 public:
  void performLayout() override;
};

// A box that fills the rest of the viewport (at least its content's extent); the slivers after
// it follow it.
class SliverFillRemaining : public SingleChildRenderObjectView {
 public:
  explicit SliverFillRemaining(ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
};

}  // namespace tk
