/*
 * Draws a box through painters that its view shares with it, and ties their repaint listenables to
 * the render object's attachment. Attaching subscribes, while detaching and destruction
 * unsubscribe, so no callback is left holding a dead render object. Swapping a painter moves the
 * subscription along with it.
 */
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/pipeline_owner.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <typeinfo>
#include <utility>

namespace tk {

RenderCustomPaint::~RenderCustomPaint() { listen(false); }
// Subscribes or unsubscribes both painters together; repeated calls with the same state do
// nothing. A token of 0 means no subscription.
void RenderCustomPaint::listen(bool on) {
  if (on == listening_) return;
  listening_ = on;
  if (on) {
    if (painter_ && painter_->repaint) token_ = painter_->repaint->addListener([this] { markNeedsPaint(); });
    if (foreground_ && foreground_->repaint) fgToken_ = foreground_->repaint->addListener([this] { markNeedsPaint(); });
  } else {
    // Removal goes through the painter's current repaint pointer, so that pointer must stay the
    // same, and its target alive, while subscribed.
    if (painter_ && painter_->repaint && token_) painter_->repaint->removeListener(token_);
    if (foreground_ && foreground_->repaint && fgToken_) foreground_->repaint->removeListener(fgToken_);
    token_ = fgToken_ = 0;
  }
}

void RenderCustomPaint::setPainter(CustomPainterPtr p) {
  if (p == painter_) return;
  // Worked out before the swap, since shouldRepaint compares with the old painter. Adding or
  // dropping a painter also repaints.
  bool repaint = !painter_ || !p || typeid(*p) != typeid(*painter_) || p->shouldRepaint(*painter_);
  bool was = listening_;
  // Must run while painter_ is still the old one, because its token belongs to the old listenable.
  // Listening resumes only if it was on, so a detached box stays unsubscribed.
  listen(false);
  painter_ = std::move(p);
  if (was) listen(true);
  if (repaint) markNeedsPaint();
}

void RenderCustomPaint::setForegroundPainter(CustomPainterPtr p) {
  if (p == foreground_) return;
  bool repaint = !foreground_ || !p || typeid(*p) != typeid(*foreground_) || p->shouldRepaint(*foreground_);
  bool was = listening_;
  listen(false);
  foreground_ = std::move(p);
  if (was) listen(true);
  if (repaint) markNeedsPaint();
}

void RenderCustomPaint::attach(PipelineOwner* o) {
  RenderProxyBox::attach(o);
  listen(true);
}

void RenderCustomPaint::detach() {
  listen(false);
  RenderProxyBox::detach();
}

void RenderCustomPaint::performLayout() {
  if (child_) {
    child_->layout(constraints(), true);
    size = child_->size;
  } else {
    // The preferred size counts only here; with a child, the child's size decides.
    size = constraints().constrain(preferredSize_);
  }
}

Size RenderCustomPaint::computeDryLayout(const BoxConstraints& c) {
  return child_ ? child_->getDryLayout(c) : c.constrain(preferredSize_);
}

void RenderCustomPaint::paint(PaintingContext& ctx, Offset offset) {
  // The painter draws in local coordinates, with (0, 0) at the box's corner. Save and restore keep
  // that shift from reaching the child or the next painter.
  auto run = [&](const CustomPainterPtr& p) {
    Canvas& c = ctx.canvas();
    c.save();
    c.translate(offset.dx, offset.dy);
    guarded("rendering", "in a custom painter", [&] { p->paint(c, size); });
    c.restore();
  };
  if (painter_) run(painter_);
  RenderProxyBox::paint(ctx, offset);
  if (foreground_) run(foreground_);
}

// A painter with no opinion counts as hit; without a painter the box itself is not hit.
bool RenderCustomPaint::hitTestSelf(Offset p) {
  if (painter_) {
    auto h = painter_->hitTest(p);
    if (h) return *h;
  }
  return painter_ != nullptr;
}

// Only a clear yes from the foreground painter ends the test here; a no or no opinion passes it on
// to the child.
bool RenderCustomPaint::hitTestChildren(HitTestResult& r, Offset p) {
  if (foreground_) {
    auto h = foreground_->hitTest(p);
    if (h && *h) return true;
  }
  return RenderProxyBox::hitTestChildren(r, p);
}

std::unique_ptr<RenderObject> CustomPaint::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderCustomPaint>();
  updateRenderObject(c, *r);
  return r;
}

void CustomPaint::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderCustomPaint&>(ro);
  r.setPainter(painter);
  r.setForegroundPainter(foregroundPainter);
  r.setPreferredSize(size);
}

}  // namespace tk
