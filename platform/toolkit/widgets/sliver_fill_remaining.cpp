/*
 * Sizes its child to at least the viewport extent left after the preceding slivers and reports the
 * child's resulting length as its own.
 */
#include "platform/toolkit/widgets/sliver_fill_remaining.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/widgets/sliver.h"
#include <algorithm>

namespace tk {

void RenderSliverFillRemaining::performLayout() {
  const auto& c = constraints();
  RenderBox* ch = child();
  // A viewport of 600 after 200 of slivers leaves a minimum of 400; after 700 it leaves 0, not a
  // negative length.
  const double rest = std::max(0.0, c.viewportMainAxisExtent - c.precedingScrollExtent);
  double ext = rest;
  if (ch) {
    ch->layout(c.asBoxConstraints(rest), true);
    ext = c.axis() == Axis::vertical ? ch->size.height : ch->size.width;
  }
  geometry = SliverGeometry::make(ext, calculatePaintOffset(c, 0, ext), ext, {}, calculateCacheOffset(c, 0, ext),
                                  ext > c.remainingPaintExtent || c.scrollOffset > 0);
}

std::unique_ptr<RenderObject> SliverFillRemaining::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderSliverFillRemaining>();
}

}  // namespace tk
