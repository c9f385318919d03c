/*
 * Turns a list configuration into a child delegate, an extent estimate and the sliver that uses
 * them. With gaps, delegate and estimate share one numbering, items at even children and gaps at
 * odd ones, so they must change together. Group positions are separate: an inherited element hands
 * them down, and corner radii are derived from them.
 */
#include "tessel_ui/controls/list.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_list.h"
#include "platform/toolkit/widgets/sliver_padding.h"
#include "tessel_ui/controls/sliver_list/super_sliver_list.h"
#include <algorithm>
#include <optional>

namespace tessel {

ItemPosition itemPositionOf(int i, int n) {
  // Tested first, since a lone item is both the first and the last.
  if (n == 1) return ItemPosition::startAndEnd;
  if (i == 0) return ItemPosition::start;
  if (i == n - 1) return ItemPosition::end;
  return ItemPosition::middle;
}

std::optional<ItemPosition> ItemPositionProvider::of(tk::BuildContext& ctx) {
  auto* p = ctx.dependOn<ItemPositionProvider>();
  return p ? std::optional<ItemPosition>(p->position) : std::nullopt;
}

// No position gives square corners, just like a middle item.
tk::BorderRadius listItemRadiusOf(std::optional<ItemPosition> position) {
  bool top = position == ItemPosition::start || position == ItemPosition::startAndEnd;
  bool bottom = position == ItemPosition::end || position == ItemPosition::startAndEnd;
  tk::Radius t = tk::Radius::circular(top ? 26 : 0), b = tk::Radius::circular(bottom ? 26 : 0);
  return {t, t, b, b};
}

tk::SliverChildBuilderDelegate tesselListDelegate(const TesselListConfig& s) {
  tk::SliverChildBuilderDelegate d;
  d.addRepaintBoundaries = s.addRepaintBoundaries;
  d.addAutomaticKeepAlives = s.addKeepAlives;
  d.addSemanticIndexes = true;
  if (s.separatorExtent == 0) {
    d.childCount = s.itemCount;
    d.builder = s.itemBuilder;
    d.findChildIndexCallback = s.findItemIndex;
    return d;
  }
  double gap = s.separatorExtent;
  auto builder = s.itemBuilder;
  // Gaps stand only between items: 3 items make 5 children, and 0 items would give -1, hence the
  // max.
  d.childCount = std::max(2 * s.itemCount - 1, 0);
  d.builder = [builder, gap](tk::BuildContext& ctx, int i) -> tk::ViewPtr {
    // Square, because the configuration does not know the scroll axis.
    if (i % 2) return tk::mk<tk::SizedBox>(gap, gap);
    return builder(ctx, i / 2);
  };
  if (auto find = s.findItemIndex)
    d.findChildIndexCallback = [find](const tk::KeyPtr& k) -> std::optional<int> {
      // Back from item to child numbering: item 2 is child 4.
      auto i = find(k);
      return i ? std::optional<int>(*i * 2) : std::nullopt;
    };
  d.semanticIndexCallback = [](int i) -> std::optional<int> {
    return i % 2 ? std::nullopt : std::optional<int>(i / 2);
  };
  return d;
}

ExtentEstimation tesselListEstimate(const TesselListConfig& s) {
  // A fixed extent serves as the estimate when gaps rule out the fixed-extent list.
  double e = s.itemExtent.value_or(s.estimatedExtent);
  if (s.separatorExtent == 0) return [e](std::optional<int>, double) { return e; };
  double gap = s.separatorExtent;
  return [e, gap](std::optional<int> i, double) {
    if (!i) return 0.0;
    return *i % 2 ? gap : e;
  };
}

tk::ViewPtr SliverTesselList::build(tk::BuildContext&) const {
  // With gaps the children alternate between two extents, which one fixed extent cannot describe.
  // The list controller and anchorAtEnd reach only the SuperSliverList.
  if (config.itemExtent && config.separatorExtent == 0)
    return tk::mk<tk::SliverFixedExtentList>(tesselListDelegate(config), *config.itemExtent);
  return tk::mk<SuperSliverList>(tesselListDelegate(config), tesselListEstimate(config), listController, config.anchorAtEnd);
}

tk::ViewPtr TesselListView::build(tk::BuildContext&) const {
  TesselListConfig s = config;
  // Set on a copy; a whole list turns both on whatever its configuration says.
  s.addRepaintBoundaries = s.addKeepAlives = true;
  tk::ViewPtr list = tk::mk<SliverTesselList>(s);
  if (!(padding == tk::EdgeInsets{})) list = tk::mk<tk::SliverPadding>(padding, list);
  auto v = tk::mk<tk::CustomScrollView>(tk::Views{list});
  v->scrollDirection = scrollDirection;
  v->reverse = reverse;
  v->controller = controller;
  v->physics = physics;
  v->shrinkWrap = shrinkWrap;
  v->cacheExtent = cacheExtent;
  v->clip = clip;
  v->semanticChildCount = semanticChildCount;
  return v;
}

}  // namespace tessel
