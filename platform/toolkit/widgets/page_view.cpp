/*
 * Builds a paged scroll view in which each page fills the viewport, so a page number is the scroll
 * offset divided by the viewport's length. The controller converts between the two, and its
 * position recomputes the offset when that length changes. Until a position is attached, the
 * controller answers from initialPage and stores requested pages there.
 */
#include "platform/toolkit/widgets/page_view.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_notification.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_list.h"
#include "platform/toolkit/widgets/sliver_multi_box.h"
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace tk {
namespace {
class PagePosition : public ScrollPosition {
 public:
  PagePosition(PhysicsPtr p, int initialPage) : ScrollPosition(std::move(p), 0), pageToRestore(initialPage) {}
  double pageToRestore;
  bool applyViewportDimension(double v) override {
    // Read before the base call replaces the dimension. At offset 800 in a viewport of 400 the
    // page is 2, so a resize to 500 moves the offset to 1000. The first time there is no old
    // length, and the starting page is used.
    double old = viewportDimension();
    double page = old > 0 ? pixels() / old : pageToRestore;
    bool same = ScrollPosition::applyViewportDimension(v);
    if (!same && v > 0) correctPixels(page * v);
    return same;
  }
};
}  // namespace

// The initial offset is ignored, since a page has no offset until the viewport's length is known.
std::unique_ptr<ScrollPosition> PageController::createScrollPosition(PhysicsPtr physics, double) {
  return std::make_unique<PagePosition>(physics ? physics : pageScrollPhysics(), initialPage);
}

double PageController::page() const {
  if (!hasClients()) return initialPage;
  auto& p = position();
  return p.viewportDimension() > 0 ? p.pixels() / p.viewportDimension() : initialPage;
}

void PageController::jumpToPage(int page) {
  if (!hasClients()) {
    initialPage = page;
    return;
  }
  jumpTo(page * position().viewportDimension());
}

rt::Future<bool> PageController::animateToPage(int page, Duration d, CurvePtr curve) {
  if (!hasClients()) {
    initialPage = page;
    // Nothing can be animated without a position, so the future is already complete.
    rt::Completer<bool> f;
    f.complete(true);
    return f.future();
  }
  return animateTo(page * position().viewportDimension(), d, std::move(curve));
}

ViewPtr PageView::build(BuildContext&) const {
  auto b = builder;
  int n = count;
  Axis axis = scrollDirection;
  PageController* c = controller;
  auto changed = onPageChanged;
  return mk<LayoutBuilder>([b, n, axis, c, changed](BuildContext&, const BoxConstraints& cons) -> ViewPtr {
    double extent = axis == Axis::horizontal ? cons.maxWidth : cons.maxHeight;
    SliverChildBuilderDelegate d;
    d.builder = b;
    d.childCount = n;
    // Kept at 1 or more, so that an empty viewport does not give pages of no length.
    auto list = mk<SliverFixedExtentList>(d, std::max(1.0, extent));
    auto v = mk<CustomScrollView>(Views{list});
    v->scrollDirection = axis;
    v->controller = c;
    v->physics = pageScrollPhysics();
    v->cacheExtent = 0;
    if (!changed) return v;
    // Shared, so that copies of the callback see the same last page; -1 means none seen yet, and
    // the first update just records its page.
    auto last = std::make_shared<int>(-1);
    return mk<NotificationListener<ScrollUpdateNotification>>([changed, last](ScrollUpdateNotification& u) {
      double vp = u.metrics.viewportDimension;
      // Rounding changes the page at the halfway point: offset 620 in a viewport of 400 is 1.55,
      // so page 2.
      int page = vp > 0 ? int(std::lround(u.metrics.pixels / vp)) : 0;
      if (page != *last) {
        if (*last >= 0) changed(page);
        *last = page;
      }
      return false;
    }, v);
  });
}

}  // namespace tk
