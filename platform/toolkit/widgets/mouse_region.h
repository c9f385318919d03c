#pragma once
// Mouse enter, exit and hover callbacks and the cursor over its child.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/mouse_tracking.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <functional>
#include <memory>
#include <utility>

namespace tk {

struct PointerEvent;

// Takes part in mouse tracking: enter, exit and hover callbacks and a cursor. An opaque region
// hides the regions below it. The tracker reads everything after the next frame or move, so
// setters only store.
class RenderMouseRegion : public RenderProxyBox, public MouseTrackerAnnotation {
 public:
  using Handler = std::function<void(const PointerEvent&)>;
  RenderMouseRegion();
  ~RenderMouseRegion() override;
  void setOnEnter(Handler h) { onEnter_ = std::move(h); }
  void setOnExit(Handler h) { onExit_ = std::move(h); }
  void setOnHover(Handler h) { onHover_ = std::move(h); }
  void setCursor(MouseCursor c) { cursorKind_ = c; }
  bool opaque() const { return opaque_; }
  void setOpaque(bool o) { opaque_ = o; }
  HitTestBehavior behavior() const { return behavior_; }
  void setBehavior(HitTestBehavior b) { behavior_ = b; }
  bool hitTest(HitTestResult& r, Offset p) override;
  bool hitTestSelf(Offset) override { return opaque_; }
  void onMouseEnter(const PointerEvent& e) override { if (onEnter_) onEnter_(e); }
  void onMouseExit(const PointerEvent& e) override { if (onExit_) onExit_(e); }
  void onMouseHover(const PointerEvent& e) override { if (onHover_) onHover_(e); }
  MouseCursor cursor() const override { return cursorKind_; }

 private:
  Handler onEnter_, onExit_, onHover_;
  MouseCursor cursorKind_ = MouseCursor::defer;
  bool opaque_ = true;
  HitTestBehavior behavior_ = HitTestBehavior::deferToChild;
};

// Mouse enter, exit, hover and the cursor over its child (RenderMouseRegion).
class MouseRegion : public SingleChildRenderObjectView {
 public:
  explicit MouseRegion(ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  std::function<void(const PointerEvent&)> onEnter, onExit, onHover;
  MouseCursor cursor = MouseCursor::defer;
  bool opaque = true;
  HitTestBehavior behavior = HitTestBehavior::deferToChild;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
