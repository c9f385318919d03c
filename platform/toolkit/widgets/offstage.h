#pragma once
// Lays its child out without painting it or letting it be hit.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <optional>
#include <utility>

namespace tk {

class HitTestResult;
class PaintingContext;

// While offstage: lays its child out but takes the smallest size and neither paints nor hits it.
class RenderOffstage : public RenderProxyBox {
 public:
  bool offstage() const { return offstage_; }
  // Marks layout, paint and semantics when the value changes.
  void setOffstage(bool o);
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  bool paintsChildren() const override { return !offstage_; }
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTest(HitTestResult& r, Offset p) override { return !offstage_ && RenderProxyBox::hitTest(r, p); }
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override;

 private:
  bool offstage_ = true;
};

// Lays its child out without painting or hitting it while offstage (RenderOffstage).
class Offstage : public SingleChildRenderObjectView {
 public:
  Offstage(bool o, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), offstage(o) {}
  bool offstage;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
