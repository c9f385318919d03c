/*
 * Assembles scroll views out of other views. A CustomScrollView becomes a Scrollable whose builder
 * callback makes a Viewport over the slivers once the scrollable has a position to hand it. The
 * list helpers wrap their items in one sliver, pad it when asked and return such a view, so lists
 * from a builder and from ready children share one path.
 */
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scrollable.h"
#include "platform/toolkit/widgets/sliver_list.h"
#include "platform/toolkit/widgets/sliver_multi_box.h"
#include "platform/toolkit/widgets/sliver_padding.h"
#include "platform/toolkit/widgets/viewport.h"
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tk {

ViewPtr CustomScrollView::build(BuildContext&) const {
  AxisDirection dir = scrollDirection == Axis::vertical ? (reverse ? AxisDirection::up : AxisDirection::down)
                                                        : (reverse ? AxisDirection::left : AxisDirection::right);
  // The callback runs later, when the scrollable builds, so it captures copies of these fields and
  // does not depend on this view still existing.
  auto slv = slivers;
  bool wrap = shrinkWrap;
  double cache = cacheExtent;
  const Clip clipping = clip;
  auto s = mk<Scrollable>([slv, dir, wrap, cache, clipping](BuildContext&, ScrollPosition* p) -> ViewPtr {
    auto v = mk<Viewport>(p, slv);
    v->axisDirection = dir;
    v->shrinkWrap = wrap;
    v->cacheExtent = cache;
    v->clip = clipping;
    return v;
  });
  s->axisDirection = dir;
  s->controller = controller;
  s->primary = primary;
  s->physics = physics;
  s->semanticChildCount = semanticChildCount;
  return s;
}

std::shared_ptr<CustomScrollView> ListView::builder(int count, std::function<ViewPtr(BuildContext&, int)> b,
                                                    std::optional<double> itemExtent, ScrollController* controller,
                                                    EdgeInsets padding) {
  SliverChildBuilderDelegate d;
  d.builder = std::move(b);
  d.childCount = count;
  // Only an absent extent selects SliverList; a given extent, even 0, goes to the fixed-extent
  // sliver.
  ViewPtr list = itemExtent ? ViewPtr(mk<SliverFixedExtentList>(d, *itemExtent)) : ViewPtr(mk<SliverList>(d));
  if (!(padding == EdgeInsets{})) list = mk<SliverPadding>(padding, list);
  auto v = mk<CustomScrollView>(Views{list});
  v->controller = controller;
  return v;
}

std::shared_ptr<CustomScrollView> ListView::children(Views children, ScrollController* controller) {
  // Copying a std::function copies its captures, so the children sit behind a shared pointer and
  // copies of the delegate share one vector.
  auto shared = std::make_shared<Views>(std::move(children));
  int n = int(shared->size());
  return builder(n, [shared](BuildContext&, int i) { return (*shared)[size_t(i)]; }, std::nullopt, controller);
}

}  // namespace tk
