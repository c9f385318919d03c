/*
 * Decides whether a mouse region joins the hit test path and whether it hides what lies behind.
 * The view copies its callbacks, cursor and flags into the render object on creation and on
 * update.
 */
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>

namespace tk {

RenderMouseRegion::RenderMouseRegion() = default;
RenderMouseRegion::~RenderMouseRegion() = default;
bool RenderMouseRegion::hitTest(HitTestResult& r, Offset p) {
  if (!size.contains(p)) return false;
  bool hitChild = child_ && hitTestChildren(r, p);
  if (hitChild || opaque_ || behavior_ == HitTestBehavior::translucent || behavior_ == HitTestBehavior::opaque) {
    r.add(this);
    // Being added and blocking are separate. A translucent region with `opaque_` false and no
    // child hit is added but returns false, so the search can go on behind it.
    return hitChild || opaque_;
  }
  return false;
}

std::unique_ptr<RenderObject> MouseRegion::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderMouseRegion>();
  updateRenderObject(c, *r);
  return r;
}

void MouseRegion::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderMouseRegion&>(ro);
  r.setOnEnter(onEnter);
  r.setOnExit(onExit);
  r.setOnHover(onHover);
  r.setCursor(cursor);
  r.setOpaque(opaque);
  r.setBehavior(behavior);
}

}  // namespace tk
