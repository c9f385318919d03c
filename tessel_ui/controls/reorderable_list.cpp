/*
 * Assembles one scroll view from a padded group of slivers: the optional header, the reorderable
 * rows, the optional footer. The rows' slivers come from a builder that puts SuperSliverList in
 * place of the toolkit's own list.
 */
#include "tessel_ui/controls/reorderable_list.h"

#include "platform/toolkit/widgets/reorderable_list.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_main_axis_group.h"
#include "platform/toolkit/widgets/sliver_padding.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "tessel_ui/controls/list_header.h"
#include "tessel_ui/controls/sliver_list/super_sliver_list.h"

namespace tessel {

tk::ViewPtr TesselReorderableListView::build(tk::BuildContext&) const {
  auto list = tk::mk<tk::SliverReorderableList>(itemCount, itemBuilder, onMove);
  list->itemExtent = itemExtent;
  list->proxyDecorator = proxyDecorator;
  // Copied to a local so that the builders below capture a number and do not depend on this view's
  // lifetime.
  const double estimate = estimatedExtent;
  list->sliverBuilder = [estimate](tk::SliverChildBuilderDelegate d) -> tk::ViewPtr {
    // The same estimate is returned for whichever index is asked about, and also when no index is
    // given.
    return tk::mk<SuperSliverList>(std::move(d), [estimate](std::optional<int>, double) { return estimate; });
  };
  tk::Views group;
  if (header) group.push_back(tk::mk<tk::SliverToBoxAdapter>(header));
  group.push_back(list);
  if (footer) {
    auto f = tk::mk<ListFooter>(*footer);
    f->last = true;
    group.push_back(tk::mk<tk::SliverToBoxAdapter>(f));
  }
  auto view = tk::mk<tk::CustomScrollView>(tk::Views{tk::mk<tk::SliverPadding>(padding, tk::mk<tk::SliverMainAxisGroup>(std::move(group)))});
  view->controller = controller;
  if (!controller) view->physics = tk::alwaysScrollablePhysics();
  if (cacheExtent) view->cacheExtent = *cacheExtent;
  return view;
}

}  // namespace tessel
