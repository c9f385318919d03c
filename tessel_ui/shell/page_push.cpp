#include "tessel_ui/shell/page_push.h"

#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/carried_scopes.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/navigator.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/shell/fade_page_route.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"

#include <algorithm>

namespace tessel {

namespace {

// Every open page in the order they opened: a page opened from another comes after it, so a move
// takes the lower page first and the upper one finds it moved.
std::vector<std::weak_ptr<CarriedPage>>& openPages() {
  static std::vector<std::weak_ptr<CarriedPage>> pages;
  return pages;
}

std::vector<std::shared_ptr<CarriedPage>> livePages() {
  std::vector<std::shared_ptr<CarriedPage>> out;
  std::erase_if(openPages(), [&out](const std::weak_ptr<CarriedPage>& w) {
    auto p = w.lock();
    if (!p || p->closed()) return true;
    out.push_back(std::move(p));
    return false;
  });
  return out;
}

// Without a view scope over the routes there is no layout to follow: wide.
bool layoutIsMobile(tk::BuildContext& ctx, bool listen) { return ctx.find<ViewScope>() && ViewScope::isMobileOf(ctx, listen); }

bool sameLife(const std::weak_ptr<const bool>& a, const std::weak_ptr<const bool>& b) {
  return !a.expired() && !a.owner_before(b) && !b.owner_before(a);
}

bool inTree(tk::NavigatorState* nav, const std::weak_ptr<const bool>& life) {
  return nav && !life.expired() && nav->mounted() && nav->context().element().active();
}

bool followScheduled = false;

}  // namespace

// The page's content inside a route. Only the route the page is shown in holds it: a route it
// has left builds nothing, or it would take the content back.
class CarriedView : public tk::StatefulView {
 public:
  explicit CarriedView(std::shared_ptr<CarriedPage> page) : page(std::move(page)) {}
  std::shared_ptr<CarriedPage> page;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class CarriedViewState : public tk::State<CarriedView> {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    CarriedPage& page = *view().page;
    tk::ModalRoute* route = tk::ModalRoute::of(ctx);
    routeLife_ = route ? route->lifeToken() : std::weak_ptr<const bool>();
    if (!page.shownIn_ && route && !page.closed()) page.adopt(route);
    if (!sameLife(page.shownLife_, routeLife_)) return tk::SizedBox::shrink();
    if (!page.left_.empty()) {
      // After this frame the content has built here and let go of the routes it left.
      std::weak_ptr<CarriedPage> weak = view().page;
      tk::Scheduler::instance().addPostFrameCallback([weak](tk::Duration) {
        if (auto p = weak.lock()) p->left_.clear();
      }, true);
    }
    if (!page.closed() && layoutIsMobile(ctx, true) != page.mobile_ && !followScheduled) {
      // Not during the build: the page moves after the frame that laid the new layout out.
      followScheduled = true;
      tk::Scheduler::instance().addPostFrameCallback([](tk::Duration) { CarriedPage::followLayout(); }, true);
    }
    return page.content_;
  }
  void deactivate() override {
    CarriedPage& page = *view().page;
    // The navigator it is shown in leaves the tree (this route with it): the page moves on now,
    // while its content can still be taken along in this frame.
    if (!page.closed() && !page.moving_ && sameLife(page.shownLife_, routeLife_) && !page.navLife_.expired() &&
        !page.nav_->context().element().active())
      page.dropped();
    tk::State<CarriedView>::deactivate();
  }

 private:
  std::weak_ptr<const bool> routeLife_;
};

std::unique_ptr<tk::StateBase> CarriedView::createState() const { return std::make_unique<CarriedViewState>(); }

std::shared_ptr<CarriedPage> CarriedPage::make(tk::BuildContext& opener, tk::ViewPtr page, CarriedRoute route,
                                               CarriedNavigator navigatorOf) {
  auto p = std::make_shared<CarriedPage>();
  p->key_ = tk::globalKey<>(QStringLiteral("carried page"));
  p->content_ = tk::mk<tk::KeyedSubtree>(p->key_, std::move(page));
  p->route_ = std::move(route);
  p->navigatorOf_ = navigatorOf ? std::move(navigatorOf) : CarriedNavigator([](tk::BuildContext& c) { return tk::Navigator::maybeOf(c); });
  p->mobile_ = layoutIsMobile(opener, false);
  // The opener and its ancestors up to the navigator the page goes on, deepest first: a page is
  // moved through the deepest of them still mounted, since a layout change may rebuild its opener
  // (a card laid out anew) while the page around it stays. An open page among them is the one
  // this page was opened from, and it follows that page.
  tk::NavigatorState* nav = p->navigatorOf_(opener);
  tk::Element* stop = nav && nav->mounted() ? &nav->context().element() : nullptr;
  for (tk::Element* e = &opener.element(); e && e != stop; e = e->parent()) {
    p->opener_.push_back({e, e->lifeToken()});
    if (p->parent_.expired())
      if (const auto* carried = dynamic_cast<const CarriedView*>(&e->view())) p->parent_ = carried->page;
  }
  openPages().push_back(p);
  return p;
}

rt::Future<std::any> CarriedPage::open(tk::BuildContext& opener) {
  tk::NavigatorState* nav = navigatorOf_(opener);
  if (!nav) {
    complete({});
    return result();
  }
  mobile_ = layoutIsMobile(opener, false);
  tk::RoutePtr route = route_(nav->context(), mobile_, view());
  if (auto* modal = dynamic_cast<tk::ModalRoute*>(route.get())) tk::carryScopesFrom(*modal, opener, *nav);
  showIn(nav, std::move(route), false);
  return result();
}

tk::ViewPtr CarriedPage::view() { return tk::mk<CarriedView>(shared_from_this()); }

tk::RoutePtr CarriedPage::pageRoute(tk::BuildContext&, bool mobile, tk::ViewPtr content) {
  auto build = [content](tk::BuildContext&) { return content; };
  if (mobile) return std::make_shared<CardPageRoute>(build);
  return std::make_shared<FadePageRoute>(build);
}

void CarriedPage::complete(std::any result) {
  if (!result_.isCompleted()) result_.complete(std::move(result));
}

void CarriedPage::adopt(tk::ModalRoute* route) {
  shownIn_ = route;
  shownRoute_.reset();
  shownLife_ = route->lifeToken();
  nav_ = route->navigator();
  navLife_ = nav_ ? nav_->lifeToken() : std::weak_ptr<const bool>();
  watch(route->popped(), route->lifeToken());
}

void CarriedPage::watch(rt::Future<std::any> popped, std::weak_ptr<const bool> life) {
  popped_ = popped;
  // The route keeps the page (through its view); what its pop settles must not, or a route that
  // never completes leaves the two holding each other. A route the page has left settles nothing.
  std::weak_ptr<CarriedPage> weak = weak_from_this();
  popped.onSettled([weak, life] {
    auto self = weak.lock();
    if (!self || self->moving_ || !sameLife(self->shownLife_, life)) return;
    self->complete(self->popped_.hasError() ? std::any() : self->popped_.get());
  });
}

void CarriedPage::showIn(tk::NavigatorState* nav, tk::RoutePtr route, bool instant) {
  auto* modal = dynamic_cast<tk::ModalRoute*>(route.get());
  auto* transition = dynamic_cast<tk::TransitionRoute*>(route.get());
  if (instant && transition) transition->skipTransition = true;
  // Known before the push, so that the route's first build already holds the content.
  shownIn_ = modal;
  shownRoute_ = route;
  shownLife_ = route->lifeToken();
  nav_ = nav;
  navLife_ = nav->lifeToken();
  auto popped = nav->push(route);
  if (instant && transition) transition->skipTransition = false;
  watch(popped, route->lifeToken());
}

void CarriedPage::moveTo(tk::NavigatorState* nav, bool mobile, Left& left) {
  tk::ModalRoute* old = shownLife_.expired() ? nullptr : shownIn_;
  tk::NavigatorState* oldNav = navLife_.expired() ? nullptr : nav_;
  tk::RoutePtr route = route_(nav->context(), mobile, view());
  if (auto* modal = dynamic_cast<tk::ModalRoute*>(route.get()))
    if (tk::BuildContext* at = key_->currentContext()) tk::carryScopesFrom(*modal, *at, *nav);
  if (old && oldNav) left.push_back({old, {oldNav, old->lifeToken()}});
  if (auto keep = shownRoute_.lock()) left_.push_back(std::move(keep));
  moving_ = true;
  mobile_ = mobile;
  // A page stands where it was at once; a sheet, whose place is its own, comes in as it opens.
  const bool instant = dynamic_cast<tk::PageRoute*>(route.get()) != nullptr;
  showIn(nav, std::move(route), instant);
  moving_ = false;
}

void CarriedPage::removeLeft(Left& left) {
  // The routes left go without a result; one on a navigator leaving the tree goes with it.
  for (auto it = left.rbegin(); it != left.rend(); ++it) {
    auto& [route, at] = *it;
    auto& [nav, life] = at;
    if (life.expired() || !inTree(nav, nav->lifeToken()) || !nav->isPresent(route)) continue;
    nav->removeRoute(route);
  }
  left.clear();
}

tk::Element* CarriedPage::mountedOpener() const {
  for (const auto& [e, life] : opener_)
    if (!life.expired() && e->mounted()) return e;
  return nullptr;
}

tk::NavigatorState* CarriedPage::targetOfOpener() const {
  // Where it goes from its page's navigator: a sheet over a tab's page goes above the tab.
  if (auto parent = parent_.lock(); parent && !parent->closed() && !parent->navLife_.expired())
    return navigatorOf_(parent->nav_->context());
  tk::Element* at = mountedOpener();
  return at ? navigatorOf_(*at) : nullptr;
}

void CarriedPage::dropped() {
  tk::NavigatorState* gone = nav_;
  tk::NavigatorState* above = gone->context().findAncestorState<tk::NavigatorState>();
  if (!above || !inTree(above, above->lifeToken())) return;  // the whole window goes
  if (layoutIsMobile(above->context(), false) != mobile_) {
    carryOut(gone, above);
    return;
  }
  // Not a layout change: the page goes with its navigator. A wide one opens again through its
  // opener after the frame when that is still there, in the layout of that moment.
  shownIn_ = nullptr;
  shownLife_.reset();
  nav_ = nullptr;
  navLife_.reset();
  if (mobile_) return complete({});
  auto self = shared_from_this();
  tk::Scheduler::instance().addPostFrameCallback([self](tk::Duration) {
    if (self->closed() || self->shownIn_) return;
    tk::Element* at = self->mountedOpener();
    tk::NavigatorState* nav = at ? self->navigatorOf_(*at) : nullptr;
    if (!nav) return self->complete({});
    self->mobile_ = layoutIsMobile(*at, false);
    self->showIn(nav, self->route_(nav->context(), self->mobile_, self->view()), false);
  }, true);
}

void CarriedPage::carryAll(tk::NavigatorState* from, tk::NavigatorState* to) {
  const std::weak_ptr<const bool> fromLife = from->lifeToken();
  Left left;
  std::vector<const CarriedPage*> moved;
  for (const auto& p : livePages()) {
    if (p->moving_ || p->shownLife_.expired()) continue;
    auto parent = p->parent_.lock();
    // A page opened from a moved one on another navigator (a sheet above the tab) is pushed again
    // above it, or it would lie under its page.
    const bool parentMoved = parent && std::ranges::find(moved, parent.get()) != moved.end();
    if (!sameLife(p->navLife_, fromLife) && !parentMoved) continue;
    tk::NavigatorState* nav = p->targetOfOpener();
    if (!nav || sameLife(nav->lifeToken(), fromLife) || !inTree(nav, nav->lifeToken())) nav = to;
    p->moveTo(nav, layoutIsMobile(nav->context(), false), left);
    moved.push_back(p.get());
  }
  removeLeft(left);
}

void CarriedPage::carryOut(tk::NavigatorState* gone, tk::NavigatorState* above) {
  carryAll(gone, above);
  // The drop comes in a build that a layout callback runs (the side bar's page area builds as it
  // is laid out), while the navigator above is being laid out itself: the entries its overlay took
  // meanwhile are laid out once that frame is done.
  tk::Scheduler::instance().addPostFrameCallback([above, life = above->lifeToken()](tk::Duration) {
    if (life.expired() || !above->mounted()) return;
    if (tk::RenderObject* ro = above->context().findRenderObject()) ro->markNeedsLayout();
  }, true);
}

void CarriedPage::followLayout() {
  followScheduled = false;
  Left left;
  for (const auto& p : livePages()) {
    tk::BuildContext* at = p->key_->currentContext();
    if (!at || p->shownLife_.expired()) continue;
    const bool mobile = layoutIsMobile(*at, false);
    if (mobile == p->mobile_) continue;
    tk::NavigatorState* to = p->targetOfOpener();
    if (!to || !inTree(to, to->lifeToken())) continue;
    // Narrowed, a page stays on a nested navigator it is on: one that goes with the wide layout
    // hands its pages on itself. On the root (a sheet over a tab's page) it takes the narrow route.
    if (mobile && to == p->nav_ && to->context().findAncestorState<tk::NavigatorState>()) continue;
    p->moveTo(to, mobile, left);
  }
  removeLeft(left);
}

rt::Future<std::any> BaseNavigator::push(tk::BuildContext& ctx, tk::ViewPtr page) {
  return CarriedPage::make(ctx, std::move(page), &CarriedPage::pageRoute)->open(ctx);
}

tk::RoutePtr BaseNavigator::routeOf(tk::BuildContext& ctx, tk::ViewPtr page) {
  return CarriedPage::pageRoute(ctx, BuildContextExtension::isMobileView(ctx), std::move(page));
}

}  // namespace tessel
