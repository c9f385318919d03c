/*
 * Drains the queues that the mark methods of RenderObject fill. Layout visits relayout boundaries
 * from the root downwards and repeats until no new ones appear; paint makes one pass over repaint
 * boundaries from the deepest upwards. Both test the dirty flag and the owner again for each
 * entry, because work on an earlier entry may already have covered or detached a later one.
 */
#include "platform/toolkit/rendering/pipeline_owner.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/rendering/render_view.h"
#include "platform/toolkit/rendering/semantics.h"
#include <algorithm>
#include <utility>

namespace tk {

void PipelineOwner::setRoot(RenderObject* root) {
  root_ = root;
  if (root) root->attach(this);
}

void PipelineOwner::forget(RenderObject* r) {
  std::erase(layoutQueue_, r);
  std::erase(paintQueue_, r);
}

void PipelineOwner::flushLayout() {
  doingLayout_ = true;
  while (!layoutQueue_.empty()) {
    // Taking the queue first lets performLayout queue more objects without disturbing the inner
    // loop; the outer loop picks them up.
    auto dirty = std::move(layoutQueue_);
    layoutQueue_.clear();
    std::sort(dirty.begin(), dirty.end(), [](RenderObject* a, RenderObject* b) { return a->depth_ < b->depth_; });
    for (auto* r : dirty) {
      if (r->needsLayout_ && r->owner_ == this) {
        // A boundary that has never been laid out waits for its parent.
        if (!r->everLaidOut_ && r->parent_) continue;
        r->layoutWithoutResize();
      }
    }
  }
  doingLayout_ = false;
}

void PipelineOwner::flushPaint() {
  auto dirty = std::move(paintQueue_);
  paintQueue_.clear();
  std::sort(dirty.begin(), dirty.end(), [](RenderObject* a, RenderObject* b) { return a->depth_ > b->depth_; });
  for (auto* r : dirty) {
    if (r->needsPaint_ && r->owner_ == this) {
      // A boundary not yet composited is painted by its parent.
      if (!r->layer && r->parent_) continue;
      PaintingContext::repaintCompositedChild(r);
    }
  }
}

}  // namespace tk
