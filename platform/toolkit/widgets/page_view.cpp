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
#include <optional>
#include <utility>

namespace tk {
namespace {
class PagePosition : public ScrollPosition {
 public:
  PagePosition(PhysicsPtr p, int initialPage) : ScrollPosition(std::move(p), 0), pageToRestore(initialPage) {}
  double pageToRestore;
  bool applyViewportDimension(double v) override {
    double old = viewportDimension();
    double page = old > 0 ? pixels() / old : pageToRestore;
    bool same = ScrollPosition::applyViewportDimension(v);
    if (!same && v > 0) correctPixels(page * v);
    return same;
  }
  bool takesCrossWheel() const override { return false; }
  // A wheel step turns one page and the pager settles there; steps while it turns toward a page
  // in the same direction are taken up by that turn.
  void pointerScroll(double delta) override {
    const double extent = viewportDimension();
    if (delta == 0 || extent <= 0 || !physics->shouldAcceptUserOffset(*this)) return;
    const int step = delta > 0 ? 1 : -1;
    if (activity() == ScrollActivity::driven && heading_ && headingStep_ == step) return;
    const double at = pixels() / extent;
    const double page = step > 0 ? std::floor(at + 1e-6) + 1 : std::ceil(at - 1e-6) - 1;
    const double to = std::clamp(page * extent, minScrollExtent(), maxScrollExtent());
    if (std::abs(to - pixels()) < physics->tolerance.distance) return goBallistic(0);
    heading_ = to;
    headingStep_ = step;
    animateTo(to, ms(250), curves::easeOut);
  }

 private:
  std::optional<double> heading_;
  int headingStep_ = 0;
};
}  // namespace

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
    auto list = mk<SliverFixedExtentList>(d, std::max(1.0, extent));
    auto v = mk<CustomScrollView>(Views{list});
    v->scrollDirection = axis;
    v->controller = c;
    v->physics = pageScrollPhysics();
    v->cacheExtent = 0;
    if (!changed) return v;
    auto last = std::make_shared<int>(-1);
    return mk<NotificationListener<ScrollUpdateNotification>>([changed, last](ScrollUpdateNotification& u) {
      double vp = u.metrics.viewportDimension;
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
