#pragma once
// Aligns its child within itself, optionally sizing itself by factors of the child.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <optional>
#include <utility>

namespace tk {

// Places its child at an alignment; with a factor it sizes itself to that multiple of the child
// along the axis, else it fills bounded constraints.
class RenderPositionedBox : public RenderProxyBox {
 public:
  const Alignment& alignment() const { return alignment_; }
  std::optional<double> widthFactor() const { return widthFactor_; }
  std::optional<double> heightFactor() const { return heightFactor_; }
  // Each marks layout when the value changes.
  void setAlignment(Alignment a);
  void setWidthFactor(std::optional<double> f);
  void setHeightFactor(std::optional<double> f);
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override;

 private:
  Alignment alignment_;
  std::optional<double> widthFactor_, heightFactor_;
};

// Aligns its child (RenderPositionedBox).
class Align : public SingleChildRenderObjectView {
 public:
  Align(Alignment a, ViewPtr child = {}) : SingleChildRenderObjectView(std::move(child)), alignment(a) {}
  Alignment alignment;
  std::optional<double> widthFactor, heightFactor;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// Centres its child.
class Center : public Align {
 public:
  explicit Center(ViewPtr child = {}) : Align(Alignment::center(), std::move(child)) {}
};

}  // namespace tk
