#pragma once
// Sizes its child to the child's intrinsic width or height.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <utility>

namespace tk {

// Sizes the child to its maximum intrinsic width (or height) unless that axis is tight already.
class RenderIntrinsicSize : public RenderProxyBox {
 public:
  explicit RenderIntrinsicSize(Axis axis = Axis::horizontal) : axis_(axis) {}
  Axis axis() const { return axis_; }
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;

 private:
  BoxConstraints childConstraints(const BoxConstraints& c);
  Axis axis_;
};

// Sizes its child to its intrinsic width or height (RenderIntrinsicSize).
class IntrinsicWidth : public SingleChildRenderObjectView {
 public:
  explicit IntrinsicWidth(ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
};

class IntrinsicHeight : public SingleChildRenderObjectView {
 public:
  explicit IntrinsicHeight(ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
};

}  // namespace tk
