/*
 * Keeps a child laid out while hiding it. The view copies its flag to the render object, where
 * layout, paint and baseline each branch on it: offstage they act as if there were no child,
 * onstage they defer to the proxy box.
 */
#include "platform/toolkit/widgets/offstage.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <optional>

namespace tk {

void RenderOffstage::setOffstage(bool o) {
  if (o == offstage_) return;
  offstage_ = o;
  // Layout is marked too, not just paint, because the box's own size depends on the flag.
  markNeedsLayout();
  markNeedsPaint();
  markNeedsSemanticsUpdate();
}

void RenderOffstage::performLayout() {
  if (offstage_) {
    size = constraints().smallest();
    // The child gets the full constraints although this box takes the smallest: under 0 to 300
    // wide the box is 0, while the child may still be 300.
    if (child_) child_->layout(constraints());
  } else {
    RenderProxyBox::performLayout();
  }
}

Size RenderOffstage::computeDryLayout(const BoxConstraints& c) { return offstage_ ? c.smallest() : RenderProxyBox::computeDryLayout(c); }
void RenderOffstage::paint(PaintingContext& ctx, Offset offset) {
  if (!offstage_) RenderProxyBox::paint(ctx, offset);
}

std::optional<double> RenderOffstage::computeDistanceToActualBaseline(TextBaseline b) {
  return offstage_ ? std::nullopt : RenderProxyBox::computeDistanceToActualBaseline(b);
}

std::unique_ptr<RenderObject> Offstage::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderOffstage>();
  r->setOffstage(offstage);
  return r;
}

void Offstage::updateRenderObject(BuildContext&, RenderObject& r) const { static_cast<RenderOffstage&>(r).setOffstage(offstage); }

}  // namespace tk
