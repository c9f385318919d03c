#pragma once
// Calls back with the raw pointer events that hit its child.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <functional>
#include <memory>
#include <utility>

namespace tk {

struct PointerEvent;

// Calls back with the pointer events routed to it; hit by the behaviour within its size enlarged
// by the inflation. Nothing here changes layout or paint: setters only store.
class RenderPointerListener : public RenderProxyBox {
 public:
  using Handler = std::function<void(const PointerEvent&)>;
  HitTestBehavior behavior() const { return behavior_; }
  const EdgeInsets& hitInflation() const { return hitInflation_; }
  void setBehavior(HitTestBehavior b) { behavior_ = b; }
  void setHitInflation(EdgeInsets e) { hitInflation_ = e; }
  void setOnPointerDown(Handler h) { onPointerDown_ = std::move(h); }
  void setOnPointerMove(Handler h) { onPointerMove_ = std::move(h); }
  void setOnPointerUp(Handler h) { onPointerUp_ = std::move(h); }
  void setOnPointerCancel(Handler h) { onPointerCancel_ = std::move(h); }
  void setOnPointerHover(Handler h) { onPointerHover_ = std::move(h); }
  void setOnPointerSignal(Handler h) { onPointerSignal_ = std::move(h); }
  void setOnPointerPanZoom(Handler h) { onPointerPanZoom_ = std::move(h); }
  bool hitTest(HitTestResult& r, Offset p) override;
  bool hitTestSelf(Offset) override { return behavior_ == HitTestBehavior::opaque; }
  void handleEvent(const PointerEvent& e, const HitTestEntry& entry) override;

 private:
  HitTestBehavior behavior_ = HitTestBehavior::deferToChild;
  EdgeInsets hitInflation_;
  Handler onPointerDown_, onPointerMove_, onPointerUp_, onPointerCancel_, onPointerHover_, onPointerSignal_,
      onPointerPanZoom_;
};

// Calls back with the pointer events that hit its child (RenderPointerListener).
class Listener : public SingleChildRenderObjectView {
 public:
  explicit Listener(ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  HitTestBehavior behavior = HitTestBehavior::deferToChild;
  std::function<void(const PointerEvent&)> onPointerDown, onPointerMove, onPointerUp, onPointerCancel, onPointerHover,
      onPointerSignal, onPointerPanZoom;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
