#pragma once
// Applies a colour filter to its child.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <utility>

namespace tk {

class PaintingContext;

// Paints its child through a colour-filter layer.
class RenderColorFiltered : public RenderProxyBox {
 public:
  const ColorFilter& filter() const { return filter_; }
  // Marks paint when the filter changes.
  void setFilter(const ColorFilter& v) { if (v == filter_) return; filter_ = v; markNeedsPaint(); }

  bool alwaysNeedsCompositing() const override { return child_ != nullptr; }
  void paint(PaintingContext& ctx, Offset offset) override;

 private:
  ColorFilter filter_;
};

// Applies a colour filter to its child (RenderColorFiltered).
class ColorFiltered : public SingleChildRenderObjectView {
 public:
  ColorFiltered(ColorFilter f, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), filter(f) {}
  ColorFilter filter;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
