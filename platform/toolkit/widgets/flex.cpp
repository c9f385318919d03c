/*
 * Lays out a row or column in passes: inflexible children first, then flexible ones from the space
 * left, then baselines, own size and offsets. The same routine serves real and dry layout, so both
 * follow one set of rules. Flexible, Expanded and Spacer attach the flex and fit that these passes
 * read back from each child. Real layout also records the overflow, which painting later uses to
 * decide whether to clip.
 */
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/parent_data_view.h"
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tk {

// With dry set, children are only measured and the routine returns before it writes the overflow
// or any child offset, so a size query leaves the last layout's results alone.
Size RenderFlex::layoutImpl(const BoxConstraints& c, bool dry) {
  bool horiz = direction_ == Axis::horizontal;
  double maxMain = horiz ? c.maxWidth : c.maxHeight;
  // An unbounded main axis has no free space to divide, so flexible children are then sized in the
  // first pass like the others and totalFlex stays 0.
  bool canFlex = std::isfinite(maxMain);
  BoxConstraints childBase = crossAxisAlignment_ == CrossAxisAlignment::stretch
                                 ? (horiz ? BoxConstraints::tightFor(-1, c.maxHeight) : BoxConstraints::tightFor(c.maxWidth, -1))
                                 : (horiz ? BoxConstraints(0, kInfinity, 0, c.maxHeight) : BoxConstraints(0, c.maxWidth, 0, kInfinity));
  int totalFlex = 0;
  double allocated = 0, crossSize = 0;
  std::vector<Size> sizes(children_.size());
  // The empty check matters: size() is unsigned, so subtracting 1 from zero would wrap to a huge
  // number.
  double gaps = children_.empty() ? 0 : spacing_ * double(children_.size() - 1);
  for (size_t i = 0; i < children_.size(); ++i) {
    auto* ch = children_[i];
    auto* fc = ch->configAs<FlexConfig>();
    int flex = fc ? fc->flex : 0;
    if (flex > 0 && canFlex) {
      totalFlex += flex;
      continue;
    }
    Size s = dry ? ch->getDryLayout(childBase) : (ch->layout(childBase, true), ch->size);
    sizes[i] = s;
    allocated += mainOf(direction_, s);
    crossSize = std::max(crossSize, crossOf(direction_, s));
  }
  // With 300 available, inflexible children taking 100 and two gaps of 10, 180 is free; flexes of
  // 1 and 2 then get 60 and 120. When nothing is left, flexible children get a main extent of 0.
  double free = std::max(0.0, (canFlex ? maxMain : 0) - allocated - gaps);
  if (totalFlex > 0) {
    double per = free / totalFlex;
    for (size_t i = 0; i < children_.size(); ++i) {
      auto* ch = children_[i];
      auto* fc = ch->configAs<FlexConfig>();
      if (!fc || fc->flex <= 0) continue;
      double ext = per * fc->flex;
      // A tight child must fill its share, while a loose one may be smaller. What a loose child
      // leaves unused is not offered to its flexible siblings; it shows up later as remaining
      // space for the main axis alignment.
      double minMain = fc->fit == FlexFit::tight ? ext : 0;
      BoxConstraints cc = horiz ? BoxConstraints(minMain, ext, childBase.minHeight, childBase.maxHeight)
                                : BoxConstraints(childBase.minWidth, childBase.maxWidth, minMain, ext);
      Size s = dry ? ch->getDryLayout(cc) : (ch->layout(cc, true), ch->size);
      sizes[i] = s;
      allocated += mainOf(direction_, s);
      crossSize = std::max(crossSize, crossOf(direction_, s));
    }
  }
  // Baseline alignment: children line up on the largest distance to the baseline.
  double maxBaseline = 0, maxBelow = 0;
  std::vector<std::optional<double>> baselines(children_.size());
  // Only rows align by baseline. In a column the entries stay empty, so baseline alignment places
  // children at cross position 0.
  if (crossAxisAlignment_ == CrossAxisAlignment::baseline && horiz) {
    for (size_t i = 0; i < children_.size(); ++i) {
      auto b = dry ? children_[i]->getDryBaseline(childBase, textBaseline_) : children_[i]->getDistanceToBaseline(textBaseline_, true);
      baselines[i] = b;
      if (b) {
        maxBaseline = std::max(maxBaseline, *b);
        maxBelow = std::max(maxBelow, sizes[i].height - *b);
      }
    }
    // The deepest baseline and the deepest part below one may come from different children, so the
    // row can be taller than each of them. Heights 20 and 30 with baselines at 15 and 10 need 15 +
    // 20 = 35, and the second child moves down by 5.
    crossSize = std::max(crossSize, maxBaseline + maxBelow);
  }
  // Filling the main axis needs a finite maximum; otherwise the flex wraps its children and gaps.
  double idealMain = mainAxisSize_ == MainAxisSize::max && canFlex ? maxMain : allocated + gaps;
  Size sz = horiz ? c.constrain({idealMain, crossSize}) : c.constrain({crossSize, idealMain});
  if (dry) return sz;
  double actualMain = mainOf(direction_, sz), actualCross = crossOf(direction_, sz);
  // Measured against the constrained size, not the ideal one. At most one of remaining and
  // overflow_ is above zero, so overflowing children get no extra spacing.
  double remaining = std::max(0.0, actualMain - allocated - gaps);
  overflow_ = std::max(0.0, allocated + gaps - actualMain);
  size_t n = children_.size();
  double lead = 0, between = spacing_;
  // Extra space adds to the fixed spacing. With 60 remaining and three children, spaceBetween adds
  // 30 between them, spaceAround leads with 10 and adds 20, and spaceEvenly uses 15 for both. A
  // single child under spaceBetween stays at the start.
  switch (mainAxisAlignment_) {
    case MainAxisAlignment::start: break;
    case MainAxisAlignment::end: lead = remaining; break;
    case MainAxisAlignment::center: lead = remaining / 2; break;
    case MainAxisAlignment::spaceBetween: between += n > 1 ? remaining / double(n - 1) : 0; break;
    case MainAxisAlignment::spaceAround: lead = n ? remaining / double(n) / 2 : 0; between += n ? remaining / double(n) : 0; break;
    case MainAxisAlignment::spaceEvenly: lead = remaining / double(n + 1); between += remaining / double(n + 1); break;
  }
  bool flipMain = !horiz && verticalDirection_ == VerticalDirection::up;
  double pos = lead;
  for (size_t i = 0; i < n; ++i) {
    auto* ch = children_[i];
    double cm = mainOf(direction_, ch->size), cc = crossOf(direction_, ch->size);
    double crossPos = 0;
    switch (crossAxisAlignment_) {
      case CrossAxisAlignment::start:
      case CrossAxisAlignment::stretch: crossPos = 0; break;
      case CrossAxisAlignment::end: crossPos = actualCross - cc; break;
      case CrossAxisAlignment::center: crossPos = (actualCross - cc) / 2; break;
      case CrossAxisAlignment::baseline: crossPos = baselines[i] ? maxBaseline - *baselines[i] : 0; break;
    }
    // Upward columns mirror each position, so the first child sits at the bottom: in a height of
    // 200, a 50 high child at pos 0 goes to 150. The leading space is mirrored too.
    double mainPos = flipMain ? actualMain - pos - cm : pos;
    setChildOffset(ch, horiz ? Offset(mainPos, crossPos) : Offset(crossPos, mainPos));
    pos += cm + between;
  }
  return sz;
}

void RenderFlex::performLayout() { size = layoutImpl(constraints(), false); }
Size RenderFlex::computeDryLayout(const BoxConstraints& c) { return layoutImpl(c, true); }
// Answers all four intrinsic queries; sizing is the axis asked about, and the result depends on
// whether it is the flex's own direction.
double RenderFlex::intrinsic(Axis sizing, double extent, bool max) {
  double gaps = children_.empty() ? 0 : spacing_ * double(children_.size() - 1);
  if (sizing == direction_) {
    // Along the main axis: inflexible children add up; flexible ones share by flex.
    double inflexible = 0, maxFlexFraction = 0;
    int totalFlex = 0;
    for (auto* c : children_) {
      auto* fc = c->configAs<FlexConfig>();
      int flex = fc ? fc->flex : 0;
      double s = sizing == Axis::horizontal ? (max ? c->getMaxIntrinsicWidth(extent) : c->getMinIntrinsicWidth(extent))
                                            : (max ? c->getMaxIntrinsicHeight(extent) : c->getMinIntrinsicHeight(extent));
      if (flex > 0) {
        totalFlex += flex;
        // The neediest child per unit of flex sets the scale for all flexible ones. If flex 1
        // wants 50 and flex 2 wants 60, the fractions are 50 and 30, so the total is 50 * 3 = 150
        // and both fit.
        maxFlexFraction = std::max(maxFlexFraction, s / flex);
      } else {
        inflexible += s;
      }
    }
    return maxFlexFraction * totalFlex + inflexible + gaps;
  }
  // Across the direction the largest child decides. Children are asked with an unlimited main
  // extent, so the extent argument plays no part here.
  double best = 0;
  for (auto* c : children_) {
    double s = sizing == Axis::horizontal ? (max ? c->getMaxIntrinsicWidth(kInfinity) : c->getMinIntrinsicWidth(kInfinity))
                                          : (max ? c->getMaxIntrinsicHeight(kInfinity) : c->getMinIntrinsicHeight(kInfinity));
    best = std::max(best, s);
  }
  return best;
}

double RenderFlex::computeMinIntrinsicWidth(double h) { return intrinsic(Axis::horizontal, h, false); }
double RenderFlex::computeMaxIntrinsicWidth(double h) { return intrinsic(Axis::horizontal, h, true); }
double RenderFlex::computeMinIntrinsicHeight(double w) { return intrinsic(Axis::vertical, w, false); }
double RenderFlex::computeMaxIntrinsicHeight(double w) { return intrinsic(Axis::vertical, w, true); }
std::optional<double> RenderFlex::computeDistanceToActualBaseline(TextBaseline b) {
  return direction_ == Axis::horizontal ? defaultHighestBaseline(b) : defaultFirstBaseline(b);
}

void RenderFlex::paint(PaintingContext& ctx, Offset offset) {
  // The clip is pushed only when the last layout overflowed. Since overflow_ is recorded whatever
  // the clip setting, changing the clip needs a repaint but no new layout.
  if (overflow_ > 0 && clip_ != Clip::none) {
    ctx.pushClipRect(needsCompositing(), offset, Rect::fromOffsetSize({}, size),
                     [this](PaintingContext& c, Offset o) { defaultPaint(c, o); }, clip_);
  } else {
    defaultPaint(ctx, offset);
  }
}

std::unique_ptr<RenderObject> Flex::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderFlex>();
  updateRenderObject(c, *r);
  return r;
}

void Flex::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderFlex&>(ro);
  r.setDirection(direction);
  r.setMainAxisAlignment(mainAxisAlignment);
  r.setMainAxisSize(mainAxisSize);
  r.setCrossAxisAlignment(crossAxisAlignment);
  r.setVerticalDirection(verticalDirection);
  r.setTextBaseline(textBaseline);
  r.setSpacing(spacing);
  r.setClip(clip);
}

// The config travels on a wrapper around the child, where layout and intrinsic sizing look it up.
// A flex of 0 or less makes the child count as inflexible.
std::shared_ptr<ParentDataView> Flexible(ViewPtr child, int flex, FlexFit fit) {
  auto c = std::make_shared<FlexConfig>();
  c->flex = flex;
  c->fit = fit;
  return mk<ParentDataView>(c, std::move(child));
}

std::shared_ptr<ParentDataView> Expanded(ViewPtr child, int flex) { return Flexible(std::move(child), flex, FlexFit::tight); }
// An empty box under a tight fit is stretched to its whole share, which pushes its neighbours
// apart.
std::shared_ptr<ParentDataView> Spacer(int flex) { return Expanded(SizedBox::shrink(), flex); }

}  // namespace tk
