/*
 * Lets a box follow its child's size gradually. Layout detects a new target and starts the ticker;
 * each tick advances t_ and asks for layout again, which blends from_ and to_ into the current
 * size. The child itself is laid out at its full new size at once, so painting clips it while it
 * is larger than the box.
 */
#include "platform/toolkit/widgets/animated_size.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/element.h"
#include <algorithm>
#include <memory>

namespace tk {

RenderAnimatedSize::RenderAnimatedSize()
    : ticker_([this](Duration e) {
        // The floor of 1 avoids dividing by a zero duration. At 50 ms of 200 ms t_ is 0.25, before
        // the curve is applied.
        double d = std::max(1.0, double(duration_.count()));
        t_ = std::clamp(double(e.count()) / d, 0.0, 1.0);
        if (t_ >= 1) ticker_.stop();
        markNeedsLayout();
      }) {}

// The ticker's callback holds `this`, so it is disposed before the members go.
RenderAnimatedSize::~RenderAnimatedSize() { ticker_.dispose(); }
void RenderAnimatedSize::detach() {
  ticker_.stop(true);
  RenderProxyBox::detach();
}

void RenderAnimatedSize::performLayout() {
  if (!child_) {
    size = constraints().smallest();
    return;
  }
  child_->layout(constraints().loosen(), true);
  Size target = constraints().constrain(child_->size);
  // The first layout with a child takes its size directly, with no animation.
  if (!to_) {
    from_ = to_ = current_ = target;
    t_ = 1;
  } else if (!(target == *to_)) {
    // A new target: start from where we are.
    from_ = current_;
    to_ = target;
    t_ = 0;
    if (Scheduler::instance().animationsDisabled || duration_.count() == 0) t_ = 1;
    else ticker_.start();
  }
  current_ = Size::lerp(*from_, *to_, curve_->transform(t_));
  // The blended size is constrained again, since from_ may date from other constraints and a curve
  // may overshoot its ends.
  size = constraints().constrain(current_);
  setChildOffset(child_, alignment_.alongOffset({size.width - child_->size.width, size.height - child_->size.height}));
}

void RenderAnimatedSize::paint(PaintingContext& ctx, Offset offset) {
  if (!child_) return;
  // One axis larger than the box is enough to clip; a child that fits is painted without the cost
  // of a clip.
  bool clip = clip_ != Clip::none && (child_->size.width > size.width || child_->size.height > size.height);
  if (clip)
    ctx.pushClipRect(needsCompositing(), offset, Rect::fromOffsetSize({}, size),
                     [this](PaintingContext& c, Offset o) { c.paintChild(child_, o + childOffset(child_)); });
  else
    ctx.paintChild(child_, offset + childOffset(child_));
}

std::unique_ptr<RenderObject> AnimatedSize::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderAnimatedSize>();
  updateRenderObject(c, *r);
  return r;
}

void AnimatedSize::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderAnimatedSize&>(ro);
  r.setDuration(duration);
  r.setCurve(curve);
  r.setAlignment(alignment);
  r.setClip(clip);
}

}  // namespace tk
