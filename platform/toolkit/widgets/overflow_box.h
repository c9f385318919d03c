#pragma once
// Forces constraints on its child, which may overflow.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <optional>
#include <utility>

namespace tk {

// Takes the biggest size its constraints allow and lays its child out with the given limits in
// place of its own (the child may overflow), aligned within.
class RenderOverflowBox : public RenderProxyBox {
 public:
  std::optional<double> minWidth() const { return minWidth_; }
  std::optional<double> maxWidth() const { return maxWidth_; }
  std::optional<double> minHeight() const { return minHeight_; }
  std::optional<double> maxHeight() const { return maxHeight_; }
  const Alignment& alignment() const { return alignment_; }
  // Each marks layout when the value changes.
  void setMinWidth(std::optional<double> v);
  void setMaxWidth(std::optional<double> v);
  void setMinHeight(std::optional<double> v);
  void setMaxHeight(std::optional<double> v);
  void setAlignment(Alignment a);
  bool sizedByParent() const override { return true; }
  void performResize() override { size = constraints().biggest(); }
  void performLayout() override;

 private:
  std::optional<double> minWidth_, maxWidth_, minHeight_, maxHeight_;
  Alignment alignment_;
};

// Forces constraints on its child (RenderOverflowBox).
class OverflowBox : public SingleChildRenderObjectView {
 public:
  explicit OverflowBox(ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  std::optional<double> minWidth, maxWidth, minHeight, maxHeight;
  Alignment alignment;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
