/*
 * Puts a render object into the hit test path and forwards the pointer events it is given to plain
 * callbacks. The view copies its behaviour and handlers into the render object, hitTest decides
 * whether that object joins the path, and handleEvent picks the callback by event type.
 */
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>

namespace tk {

bool RenderPointerListener::hitTest(HitTestResult& r, Offset p) {
  // Left and top inflation move the origin to negative coordinates: with a left inflation of 10, a
  // point at x = -5 still passes.
  Rect area(-hitInflation_.left, -hitInflation_.top, size.width + hitInflation_.right, size.height + hitInflation_.bottom);
  if (!area.contains(p)) return false;
  // Children are tested first, so their entries come before this one in the result.
  bool hitChild = child_ && hitTestChildren(r, p);
  if (hitChild || hitTestSelf(p) || behavior_ == HitTestBehavior::translucent) {
    if (!hitChild && behavior_ == HitTestBehavior::deferToChild) return false;
    r.add(this);
    // Returning false after adding itself is the translucent case without a child hit: this object
    // gets the event, yet the caller is told nothing was hit.
    return hitChild || behavior_ == HitTestBehavior::opaque;
  }
  return false;
}

void RenderPointerListener::handleEvent(const PointerEvent& e, const HitTestEntry&) {
  switch (e.type) {
    case PointerEventType::down: if (onPointerDown_) onPointerDown_(e); break;
    case PointerEventType::move: if (onPointerMove_) onPointerMove_(e); break;
    case PointerEventType::up: if (onPointerUp_) onPointerUp_(e); break;
    case PointerEventType::cancel: if (onPointerCancel_) onPointerCancel_(e); break;
    case PointerEventType::hover: if (onPointerHover_) onPointerHover_(e); break;
    case PointerEventType::scroll: if (onPointerSignal_) onPointerSignal_(e); break;
    // The three phases share one handler, which can tell them apart by the event's type.
    case PointerEventType::panZoomStart:
    case PointerEventType::panZoomUpdate:
    case PointerEventType::panZoomEnd: if (onPointerPanZoom_) onPointerPanZoom_(e); break;
    default: break;
  }
}

std::unique_ptr<RenderObject> Listener::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderPointerListener>();
  updateRenderObject(c, *r);
  return r;
}

// Also run on creation, so both paths set the same fields. An empty callback overwrites the old
// one, which is how a handler is taken away.
void Listener::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderPointerListener&>(ro);
  r.setBehavior(behavior);
  r.setOnPointerDown(onPointerDown);
  r.setOnPointerMove(onPointerMove);
  r.setOnPointerUp(onPointerUp);
  r.setOnPointerCancel(onPointerCancel);
  r.setOnPointerHover(onPointerHover);
  r.setOnPointerSignal(onPointerSignal);
  r.setOnPointerPanZoom(onPointerPanZoom);
}

}  // namespace tk
