/*
 * Places children side by side in runs and opens a new run when the next child would pass the
 * main-axis limit. One routine serves real and dry layout, so both break runs by the same rules.
 * It first groups and measures, then sizes the box, and in a real layout finally positions the
 * children run by run.
 */
#include "platform/toolkit/widgets/wrap.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <algorithm>
#include <memory>
#include <vector>

namespace tk {

Size RenderWrap::layoutImpl(const BoxConstraints& c, bool dry) {
  bool horiz = direction_ == Axis::horizontal;
  double maxMain = horiz ? c.maxWidth : c.maxHeight;
  BoxConstraints cc = horiz ? BoxConstraints(0, c.maxWidth, 0, kInfinity) : BoxConstraints(0, kInfinity, 0, c.maxHeight);
  struct RunInfo { double main = 0, cross = 0; std::vector<size_t> idx; };
  // Starting with one empty run keeps runs.back() valid, also when there are no children.
  std::vector<RunInfo> runs(1);
  for (size_t i = 0; i < children_.size(); ++i) {
    Size s = dry ? children_[i]->getDryLayout(cc) : (children_[i]->layout(cc, true), children_[i]->size);
    double m = mainOf(direction_, s), x = crossOf(direction_, s);
    auto& r = runs.back();
    // An empty run accepts a child of any size, so an oversized child cannot cause endless empty
    // runs. With a limit of 100, spacing 10 and widths 40, 40 and 30, the first two make 90 and
    // the third would make 130, so it wraps. The tiny tolerance absorbs rounding.
    if (!r.idx.empty() && r.main + spacing_ + m > maxMain + 1e-9) runs.push_back({});
    // Fetched again because push_back may have moved the runs and left r dangling.
    auto& rr = runs.back();
    if (!rr.idx.empty()) rr.main += spacing_;
    rr.main += m;
    rr.cross = std::max(rr.cross, x);
    rr.idx.push_back(i);
  }
  double mainExtent = 0, crossExtent = 0;
  for (size_t k = 0; k < runs.size(); ++k) {
    mainExtent = std::max(mainExtent, runs[k].main);
    crossExtent += runs[k].cross + (k ? runSpacing_ : 0);
  }
  Size sz = horiz ? c.constrain({mainExtent, crossExtent}) : c.constrain({crossExtent, mainExtent});
  // A dry run must stop here, since the code below reads child sizes and stores offsets.
  if (dry) return sz;
  double actualMain = mainOf(direction_, sz);
  double crossPos = 0;
  for (auto& r : runs) {
    // Free space is measured against the constrained box, which can be larger than the longest
    // run; an overflowing run gets none.
    double free = std::max(0.0, actualMain - r.main);
    size_t n = r.idx.size();
    double lead = 0, between = spacing_;
    // The extra space comes on top of the spacing. With 60 free and three children, spaceBetween
    // adds 30 per gap, spaceAround leads with 10 and adds 20, and spaceEvenly leads with 15 and
    // adds 15.
    switch (alignment_) {
      case WrapAlignment::end: lead = free; break;
      case WrapAlignment::center: lead = free / 2; break;
      case WrapAlignment::spaceBetween: between += n > 1 ? free / double(n - 1) : 0; break;
      case WrapAlignment::spaceAround: lead = n ? free / double(n) / 2 : 0; between += n ? free / double(n) : 0; break;
      case WrapAlignment::spaceEvenly: lead = free / double(n + 1); between += free / double(n + 1); break;
      default: break;
    }
    double pos = lead;
    for (size_t i : r.idx) {
      auto* ch = children_[i];
      const double spare = r.cross - crossOf(direction_, ch->size);
      const double cross = crossPos + (crossAlignment_ == WrapCrossAlignment::center ? spare / 2
                                       : crossAlignment_ == WrapCrossAlignment::end  ? spare
                                                                                     : 0);
      // Right to left mirrors the position: in a width of 300, a 50 wide child at 0 lands at 250.
      const double along = horiz && textDirection_ == TextDirection::rtl ? actualMain - pos - ch->size.width : pos;
      setChildOffset(ch, horiz ? Offset(along, cross) : Offset(cross, along));
      pos += mainOf(direction_, ch->size) + between;
    }
    crossPos += r.cross + runSpacing_;
  }
  return sz;
}

void RenderWrap::performLayout() { size = layoutImpl(constraints(), false); }
Size RenderWrap::computeDryLayout(const BoxConstraints& c) { return layoutImpl(c, true); }
// Wrapping can leave one child per run, so the widest child sets the minimum.
double RenderWrap::computeMinIntrinsicWidth(double h) {
  double m = 0;
  for (auto* c : children_) m = std::max(m, c->getMinIntrinsicWidth(kInfinity));
  return m;
}

// The maximum is the width with all children in a single run, gaps included.
double RenderWrap::computeMaxIntrinsicWidth(double h) {
  double s = 0;
  for (auto* c : children_) s += c->getMaxIntrinsicWidth(kInfinity);
  return s + (children_.empty() ? 0 : spacing_ * double(children_.size() - 1));
}

std::unique_ptr<RenderObject> Wrap::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderWrap>();
  updateRenderObject(c, *r);
  return r;
}

void Wrap::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderWrap&>(ro);
  r.setDirection(direction);
  r.setSpacing(spacing);
  r.setRunSpacing(runSpacing);
  r.setAlignment(alignment);
  r.setRunAlignment(runAlignment);
  r.setCrossAxisAlignment(crossAxisAlignment);
  r.setTextDirection(textDirection);
}

}  // namespace tk
