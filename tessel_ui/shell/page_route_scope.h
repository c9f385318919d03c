#pragma once
// Three small route utilities: naming the page route of a page's subtree (so code deep in a page,
// also in overlays of the same navigator, finds the page's own route), back layers that the back
// action closes before their page, and sheets that drive the cover animation of the route below.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/routes.h"

namespace tk {
class Animation;
class ProxyAnimation;
}  // namespace tk

namespace tessel {

// Names `route` as the page route of `child`.
tk::ViewPtr scopePageRoute(tk::ModalRoute* route, tk::ViewPtr child);
// The page route named by the nearest page-route scope when it lives on the context's nearest
// navigator, else the context's modal route; null without either. Registers a dependency.
tk::ModalRoute* routeOf(tk::BuildContext& ctx);

// The animation by which a sheet covering `route` makes it recede; created once per route and
// dismissed while no sheet drives it. Released with releaseCoverOf when the route is disposed.
tk::ProxyAnimation* coverOf(const tk::Route* route);
void releaseCoverOf(const tk::Route* route);
// The route's cover while it has one, else null (never creates one).
tk::ProxyAnimation* heldCoverOf(const tk::Route* route);
// The cover animation of the route that hosts the sheet (or page) the context sits in; one that
// always stands dismissed without a route.
tk::Animation* sheetCoverOf(tk::BuildContext& ctx);

// A temporary layer of a page (a search field, a selection mode) that the next back action closes
// instead of the page: while the page is active, the layer holds a local history entry on its
// route. `onBack` closes the layer; the owner then removes this view.
class BackLayerScope : public tk::StatefulView {
 public:
  BackLayerScope(tk::Fn<void()> onBack, tk::ViewPtr child) : onBack(std::move(onBack)), child(std::move(child)) {}
  tk::Fn<void()> onBack;
  tk::ViewPtr child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Makes a sheet or alert route drive the cover animation of the route below it: mixed into popup
// routes (after the drag-back mixin where both apply). Drives exactly one route's cover at a time.
template <class Base>
class SheetCoverRouteMixin : public Base {
 public:
  using Base::Base;
  void didChangePrevious(tk::Route* previous) override {
    Base::didChangePrevious(previous);
    uncover();
    if (!previous) return;
    covered_ = previous;
    coverOf(previous)->setParent(this->animation());
  }
  void dispose() override {
    uncover();
    Base::dispose();
  }

 private:
  void uncover();
  // The route below, not its cover: a navigator disposing its routes releases the cover of the
  // route below before this sheet's own dispose.
  const tk::Route* covered_ = nullptr;
};

// Stands for a cover no sheet drives.
tk::Animation* alwaysDismissedAnimation();

}  // namespace tessel

#include "platform/toolkit/scheduler/animation.h"

namespace tessel {
template <class Base>
void SheetCoverRouteMixin<Base>::uncover() {
  tk::ProxyAnimation* cover = covered_ ? heldCoverOf(covered_) : nullptr;
  if (cover && cover->parent() == this->animation()) cover->setParent(alwaysDismissedAnimation());
  covered_ = nullptr;
}
}  // namespace tessel
