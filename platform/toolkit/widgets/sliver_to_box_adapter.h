#pragma once
// A box in a scroll view, and a header pinned at the leading edge.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/sliver.h"
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tk {

class HitTestResult;
class PaintingContext;

// Adapts one box.
class RenderSliverToBoxAdapter : public RenderSliver {
 public:
  RenderBox* child() const { return child_; }
  void setRenderChildren(const std::vector<RenderObject*>& c) override;
  void removeRenderChild(RenderObject* c) override;
  void visitChildren(const std::function<void(RenderObject*)>& fn) const override { if (child_) fn(child_); }
  void performLayout() override;
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestChildren(HitTestResult& r, double m, double c) override;
  double childMainAxisPosition(const RenderObject*) const override { return -constraints().scrollOffset; }
 protected:
  void setupParentData(RenderObject* c) override {
    if (!dynamic_cast<BoxParentData*>(c->parentData.get())) c->parentData = std::make_unique<BoxParentData>();
  }
 private:
  RenderBox* child_ = nullptr;
};

// A header that stays at the leading edge while the content scrolls under it.
class RenderSliverPinnedHeader : public RenderSliverToBoxAdapter {
 public:
  void performLayout() override;
  double childMainAxisPosition(const RenderObject*) const override { return 0; }
};

// A box in a scroll view.
class SliverToBoxAdapter : public SingleChildRenderObjectView {
 public:
  explicit SliverToBoxAdapter(ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
};

// A box that stays at the leading edge while the content scrolls under it.
class PinnedHeaderSliver : public SingleChildRenderObjectView {
 public:
  explicit PinnedHeaderSliver(ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
};

}  // namespace tk
