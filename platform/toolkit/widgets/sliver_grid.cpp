/*
 * Builds and lays out the grid cells whose rows meet the cache window. Layout derives the columns
 * and tile size, turns the window into an index range, drops cells outside it, then adds the rest
 * through the manager. Each path through layout pairs didStartLayout with didFinishLayout. The
 * column and tile formulas are repeated in childCrossAxisPosition, and the two must agree or cells
 * will be painted away from the width they were given.
 */
#include "platform/toolkit/widgets/sliver_grid.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/sliver.h"
#include "platform/toolkit/widgets/sliver_multi_box.h"
#include <algorithm>
#include <cmath>
#include <memory>

namespace tk {

void RenderSliverGrid::performLayout() {
  const auto& c = constraints();
  manager_->didStartLayout();
  double cross = c.crossAxisExtent;
  // Rounding up keeps tiles within the maximum: 450 across with maximum 200 and spacing 10 gives
  // 460 / 210, so 3 columns of about 143.3.
  int cols = crossAxisCount_ > 0 ? crossAxisCount_
                                : std::max(1, int(std::ceil((cross + crossAxisSpacing_) / (maxCrossAxisExtent_ + crossAxisSpacing_))));
  double tileCross = std::max(0.0, (cross - crossAxisSpacing_ * (cols - 1)) / cols);
  // The aspect ratio is cross extent over main extent; the small floor avoids dividing by zero.
  double tileMain = mainAxisExtent_.value_or(tileCross / std::max(1e-6, childAspectRatio_));
  double stride = tileMain + mainAxisSpacing_;
  double scrollOffset = c.scrollOffset + c.cacheOrigin;
  double targetEnd = scrollOffset + c.remainingCacheExtent;
  int count = manager_->childCount();
  // No int overflow for an offset far beyond the content.
  auto row = [cols](double v) { return int(std::clamp(v, 0.0, 1e9 / std::max(1, cols))); };
  int firstRow = row(std::floor(scrollOffset / stride));
  int lastRow = row(std::ceil(targetEnd / stride));
  // Both ends are inclusive: rows 2 to 4 of 3 columns are cells 6 to 14.
  int first = firstRow * cols, last = (lastRow + 1) * cols - 1;
  // A negative count means the end is unknown, so the range stays open until addChildAt fails.
  if (count >= 0) last = std::min(last, count - 1);
  // Outside the cache window (above it or below it) no cell is built, and a grid of known count
  // still takes its whole extent, so that the slivers after it keep their place.
  if (count == 0 || first > last || (count > 0 && c.remainingCacheExtent <= 0)) {
    collectGarbage(int(children_.size()), 0);
    // Rows round up and no spacing follows the last: 10 cells in 3 columns with stride 110 and
    // spacing 10 take 4 * 110 - 10 = 430.
    const double extent = count > 0 ? std::max(0.0, ((count + cols - 1) / cols) * stride - mainAxisSpacing_) : 0;
    geometry = SliverGeometry::make(extent, 0, extent, {}, 0);
    manager_->didFinishLayout();
    return;
  }
  int lead = 0, trail = 0;
  for (auto& [i, ch] : children_) {
    if (i < first) ++lead;
    if (i > last) ++trail;
  }
  collectGarbage(lead, trail);
  int reached = first - 1;
  for (int i = first; i <= last; ++i) {
    if (!addChildAt(i)) break;
    RenderBox* ch = childAt(i);
    BoxConstraints cc = c.axis() == Axis::vertical ? BoxConstraints::tight({tileCross, tileMain}) : BoxConstraints::tight({tileMain, tileCross});
    ch->layout(cc, false);
    setLayoutOffset(ch, (i / cols) * stride);
    reached = i;
  }
  // With an unknown count, one row beyond the last reached is assumed: reaching cell 14 in 3
  // columns gives 14 / 3 + 2 = 6 rows, so there is still somewhere to scroll.
  int rows = count >= 0 ? (count + cols - 1) / cols : reached / cols + 2;
  double maxScroll = std::max(0.0, rows * stride - mainAxisSpacing_);
  double leading = firstRow * stride, trailing = std::min(maxScroll, (reached / cols + 1) * stride);
  geometry = SliverGeometry::make(maxScroll, calculatePaintOffset(c, leading, trailing), maxScroll, {},
                                  calculateCacheOffset(c, leading, trailing), true);
  manager_->didFinishLayout();
}

double RenderSliverGrid::childCrossAxisPosition(const RenderBox* ch) const {
  double cross = constraints().crossAxisExtent;
  int cols = crossAxisCount_ > 0 ? crossAxisCount_
                                : std::max(1, int(std::ceil((cross + crossAxisSpacing_) / (maxCrossAxisExtent_ + crossAxisSpacing_))));
  double tileCross = std::max(0.0, (cross - crossAxisSpacing_ * (cols - 1)) / cols);
  // The remainder is the column, so cell 7 of a 3-column grid sits in column 1, one tile and one
  // spacing in.
  return (indexOf(ch) % cols) * (tileCross + crossAxisSpacing_);
}

std::unique_ptr<RenderObject> SliverGrid::createRenderObject(BuildContext& ctx) const {
  auto r = std::make_unique<RenderSliverGrid>(managerOf(ctx));
  // Sharing the update path gives a new grid the same settings as an updated one.
  updateRenderObject(ctx, *r);
  return r;
}

void SliverGrid::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& g = static_cast<RenderSliverGrid&>(ro);
  g.setCrossAxisCount(crossAxisCount);
  g.setMaxCrossAxisExtent(maxCrossAxisExtent);
  g.setMainAxisSpacing(mainAxisSpacing);
  g.setCrossAxisSpacing(crossAxisSpacing);
  g.setChildAspectRatio(childAspectRatio);
  g.setMainAxisExtent(mainAxisExtent);
}

}  // namespace tk
