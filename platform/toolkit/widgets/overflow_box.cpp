/*
 * Lays a child out under limits of its own, so that it may be larger than the box around it, and
 * places it by alignment. The view passes its limits through setters that ask for layout only on a
 * change.
 */
#include "platform/toolkit/widgets/overflow_box.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>

namespace tk {

static void setLimit(RenderObject& r, std::optional<double>& slot, std::optional<double> v) {
  if (v == slot) return;
  slot = v;
  r.markNeedsLayout();
}
void RenderOverflowBox::setMinWidth(std::optional<double> v) { setLimit(*this, minWidth_, v); }
void RenderOverflowBox::setMaxWidth(std::optional<double> v) { setLimit(*this, maxWidth_, v); }
void RenderOverflowBox::setMinHeight(std::optional<double> v) { setLimit(*this, minHeight_, v); }
void RenderOverflowBox::setMaxHeight(std::optional<double> v) { setLimit(*this, maxHeight_, v); }
void RenderOverflowBox::setAlignment(Alignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  markNeedsLayout();
}

// The box's own size is read here but not set, so it must be known before this runs. A limit left
// empty falls back to the incoming one.
void RenderOverflowBox::performLayout() {
  if (!child_) return;
  BoxConstraints c{minWidth_.value_or(constraints().minWidth), maxWidth_.value_or(constraints().maxWidth),
                   minHeight_.value_or(constraints().minHeight), maxHeight_.value_or(constraints().maxHeight)};
  // Mixing own and incoming limits can put a minimum above a maximum, say 200 over 100, hence
  // normalize. The true says that this layout reads the child's size.
  child_->layout(c.normalize(), true);
  // The free space is negative when the child is larger: a 300 wide child centred in a 100 wide
  // box has -200 left and starts at -100.
  setChildOffset(child_, alignment_.alongOffset({size.width - child_->size.width, size.height - child_->size.height}));
}

std::unique_ptr<RenderObject> OverflowBox::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderOverflowBox>();
  updateRenderObject(c, *r);
  return r;
}

void OverflowBox::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderOverflowBox&>(ro);
  r.setMinWidth(minWidth);
  r.setMaxWidth(maxWidth);
  r.setMinHeight(minHeight);
  r.setMaxHeight(maxHeight);
  r.setAlignment(alignment);
}

}  // namespace tk
