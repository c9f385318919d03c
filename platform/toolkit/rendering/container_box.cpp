/*
 * Keeps an ordered list of child boxes and gives subclasses ready-made painting, hit testing and
 * baselines over it. List order is paint order, so hit testing runs backwards to meet the topmost
 * child first. Each change to the list is paired with adoptChild or dropChild, so that a child's
 * parent and the list agree.
 */
#include "platform/toolkit/rendering/container_box.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/pipeline_owner.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/rendering/semantics.h"
#include <algorithm>
#include <optional>
#include <vector>

namespace tk {

void RenderContainerBox::setRenderChildren(const std::vector<RenderObject*>& list) {
  std::vector<RenderBox*> next;
  // Entries that are null or not boxes fail the cast and are left out.
  for (auto* r : list)
    if (auto* b = dynamic_cast<RenderBox*>(r)) next.push_back(b);
  if (next == children_) return;
  for (auto* c : children_)
    if (std::find(next.begin(), next.end(), c) == next.end()) dropChild(c);
  auto old = children_;
  children_ = next;
  // A box kept from the old list still has this parent and is not adopted again; a pure reorder
  // adopts and drops nothing.
  for (auto* c : next)
    if (c->parent() != this) adoptChild(c);
  markNeedsLayout();
  markNeedsCompositingBitsUpdate();
}

void RenderContainerBox::insert(RenderBox* child, int index) {
  // Out of range means append: with three children, -1 and 7 both become 3.
  if (index < 0 || index > int(children_.size())) index = int(children_.size());
  children_.insert(children_.begin() + index, child);
  adoptChild(child);
}

void RenderContainerBox::removeChild(RenderBox* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  children_.erase(it);
  dropChild(child);
}

void RenderContainerBox::defaultPaint(PaintingContext& ctx, Offset offset) {
  for (auto* c : children_) ctx.paintChild(c, offset + childOffset(c));
}

bool RenderContainerBox::defaultHitTestChildren(HitTestResult& r, Offset position) {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    RenderBox* c = *it;
    if (r.addWithPaintOffset(childOffset(c), position, [c](HitTestResult& rr, Offset p) { return c->hitTest(rr, p); }))
      return true;
  }
  return false;
}

std::optional<double> RenderContainerBox::defaultFirstBaseline(TextBaseline b) {
  // List order decides, not height: children with baselines at 30 and 10 give 30, where
  // defaultHighestBaseline gives 10.
  for (auto* c : children_)
    if (auto d = c->getDistanceToBaseline(b, true)) return *d + childOffset(c).dy;
  return {};
}

std::optional<double> RenderContainerBox::defaultHighestBaseline(TextBaseline b) {
  std::optional<double> best;
  for (auto* c : children_)
    if (auto d = c->getDistanceToBaseline(b, true)) {
      double v = *d + childOffset(c).dy;
      if (!best || v < *best) best = v;
    }
  return best;
}

}  // namespace tk
