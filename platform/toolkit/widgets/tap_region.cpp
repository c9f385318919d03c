/*
 * Sorts the registered regions into inside and outside on a press and calls each one's handler. A
 * region joins the surface's set when attached and leaves it on detach or destruction. The hit
 * test records which objects lie under the pointer and the event handler reads that record, so a
 * press must be hit-tested before it is dispatched.
 */
#include "platform/toolkit/widgets/tap_region.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/rendering/hit_test.h"
#include <map>

namespace tk {

bool RenderTapRegionSurface::hitTest(HitTestResult& r, Offset p) {
  size_t before = r.path().size();
  bool hit = RenderProxyBox::hitTest(r, p);
  lastHit_.clear();
  // Keeps only the entries added by this call: with 2 already in the path and 5 afterwards,
  // indices 2 to 4 are stored.
  for (size_t i = before; i < r.path().size(); ++i) lastHit_.insert(r.path()[i].target);
  return hit;
}

void RenderTapRegionSurface::handleEvent(const PointerEvent& e, const HitTestEntry&) {
  if (e.type != PointerEventType::down) return;
  // A hit region makes its whole group inside.
  std::set<QString> hitGroups;
  std::set<RenderTapRegion*> inside;
  for (RenderTapRegion* r : regions_) {
    if (!lastHit_.count(r)) continue;
    inside.insert(r);
    if (!r->groupId().isEmpty()) hitGroups.insert(r->groupId());
  }
  // Needs its own pass, since a member hit late in the set also pulls in ones visited earlier.
  for (RenderTapRegion* r : regions_)
    if (!r->groupId().isEmpty() && hitGroups.count(r->groupId())) inside.insert(r);
  // Callbacks may add or remove regions: work on a copy.
  std::vector<RenderTapRegion*> all(regions_.begin(), regions_.end());
  for (RenderTapRegion* r : all) {
    // A callback may have destroyed r, so the pointer is looked up in the live set before it is
    // dereferenced.
    if (!regions_.count(r)) continue;
    if (inside.count(r)) r->tapInside(e);
    else r->tapOutside(e);
  }
}

RenderTapRegion::~RenderTapRegion() {
  if (surface_) surface_->unregisterRegion(this);
}

void RenderTapRegion::attach(PipelineOwner* o) {
  RenderProxyBox::attach(o);
  for (RenderObject* p = parent(); p; p = p->parent())
    if (auto* s = dynamic_cast<RenderTapRegionSurface*>(p)) {
      surface_ = s;
      s->registerRegion(this);
      break;
    }
}

void RenderTapRegion::detach() {
  if (surface_) surface_->unregisterRegion(this);
  // Cleared so that the destructor does not unregister a second time.
  surface_ = nullptr;
  RenderProxyBox::detach();
}

std::unique_ptr<RenderObject> TapRegionSurface::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderTapRegionSurface>();
}

std::unique_ptr<RenderObject> TapRegion::createRenderObject(BuildContext& ctx) const {
  auto r = std::make_unique<RenderTapRegion>();
  updateRenderObject(ctx, *r);
  return r;
}

void TapRegion::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderTapRegion&>(ro);
  r.setGroupId(groupId);
  r.setBehavior(behavior);
  r.setEnabled(enabled);
  r.setOnTapInside(onTapInside);
  r.setOnTapOutside(onTapOutside);
}

}  // namespace tk
