/*
 * Feeds the window's size and pixel ratio into the render tree: a changed configuration marks
 * layout as needed, and performLayout then holds the child to exactly the window's size.
 */
#include "platform/toolkit/rendering/render_view.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/pipeline_owner.h"
#include "platform/toolkit/rendering/render_object.h"
#include <memory>

namespace tk {

void RenderView::setConfiguration(Size s, double dpr) {
  if (s == windowSize_ && dpr == dpr_) return;
  windowSize_ = s;
  dpr_ = dpr;
  markNeedsLayout();
}

void RenderView::performLayout() {
  size = windowSize_;
  if (child_) child_->layout(BoxConstraints::tight(size), false);
}

bool RenderView::hitTest(HitTestResult& r, Offset position) {
  if (child_) hitTestChildren(r, position);
  // The root adds itself after the child's entries, so it comes last, and it counts as hit at any
  // position.
  r.add(this);
  return true;
}

void RenderView::prepareInitialFrame() {
  layer = std::make_shared<OffsetLayer>();
  if (owner()) {
    owner()->layoutQueue_.push_back(this);
    owner()->paintQueue_.push_back(this);
  }
}

}  // namespace tk
