#include "tessel_ui/shell/page_push.h"

#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/navigator.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/shell/fade_page_route.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"

namespace tessel {

namespace {
// Builds its child unchanged and tells when it goes away.
class DropWatch : public tk::StatefulView {
 public:
  DropWatch(tk::ViewPtr child, std::function<void()> onDispose) : child(std::move(child)), onDispose(std::move(onDispose)) {}
  tk::ViewPtr child;
  std::function<void()> onDispose;
  std::unique_ptr<tk::StateBase> createState() const override;
};
class DropWatchState : public tk::State<DropWatch> {
 public:
  tk::ViewPtr build(tk::BuildContext&) override { return view().child; }
  void dispose() override {
    if (view().onDispose) view().onDispose();
  }
};
std::unique_ptr<tk::StateBase> DropWatch::createState() const { return std::make_unique<DropWatchState>(); }

class NarrowPageState : public tk::State<NarrowPage> {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    // Without a view scope over the routes there is no layout to follow.
    const bool wide = ctx.find<ViewScope>() && !ViewScope::isMobileOf(ctx, true);
    if (wide && !switching_) {
      // Not during the build: the route leaves its navigator and the page opens anew after it.
      switching_ = true;
      std::weak_ptr<const bool> life = context().element().lifeToken();
      tk::ModalRoute* route = tk::ModalRoute::of(ctx);
      std::weak_ptr<const bool> routeLife = route ? route->lifeToken() : std::weak_ptr<const bool>();
      tk::Scheduler::instance().addPostFrameCallback([this, life, route, routeLife](tk::Duration) {
        if (life.expired() || !mounted() || routeLife.expired()) return;
        tk::NavigatorState* nav = route->navigator();
        // Reopened first, so that the removal's empty result is not taken for the page's own.
        std::function<void()> reopen = view().reopen;
        if (reopen) reopen();
        if (nav && nav->isPresent(route)) nav->removeRoute(route);
      }, true);
    }
    return view().child;
  }

 private:
  bool switching_ = false;
};
}  // namespace

std::unique_ptr<tk::StateBase> NarrowPage::createState() const { return std::make_unique<NarrowPageState>(); }

bool NarrowPage::isInside(tk::BuildContext& ctx) {
  for (tk::Element* e = &ctx.element(); e; e = e->parent())
    if (dynamic_cast<const NarrowPage*>(&e->view())) return true;
  return false;
}

tk::RoutePtr BaseNavigator::routeOf(tk::BuildContext& ctx, tk::ViewPtr page) {
  auto build = [page](tk::BuildContext&) { return page; };
  if (BuildContextExtension::isMobileView(ctx)) return std::make_shared<CardPageRoute>(build);
  return std::make_shared<FadePageRoute>(build);
}

namespace {
// The opener and its ancestors up to its navigator, deepest first: a page is reopened through the
// deepest of them still mounted, since the layout change that drops a page may rebuild its opener
// (a card laid out anew) while the page around it moves on.
using Opener = std::vector<std::pair<tk::Element*, std::weak_ptr<const bool>>>;

Opener openerOf(tk::BuildContext& ctx, tk::NavigatorState* nav) {
  Opener chain;
  tk::Element* stop = nav && nav->mounted() ? &nav->context().element() : nullptr;
  for (tk::Element* e = &ctx.element(); e && e != stop; e = e->parent()) chain.push_back({e, e->lifeToken()});
  return chain;
}

tk::Element* mountedOf(const Opener& chain) {
  for (const auto& [e, life] : chain)
    if (!life.expired() && e->mounted()) return e;
  return nullptr;
}
}  // namespace

rt::Future<std::any> BaseNavigator::push(tk::BuildContext& ctx, tk::ViewPtr page) {
  tk::NavigatorState* nav = tk::Navigator::of(ctx);
  const bool mobile = BuildContextExtension::isMobileView(ctx);
  struct Push {
    rt::Completer<std::any> result;
    std::optional<rt::Future<std::any>> popped;  // settles synchronously with the route's pop
    bool reopening = false;
  };
  auto state = std::make_shared<Push>();
  auto opener = std::make_shared<const Opener>(openerOf(ctx, nav));
  // The page view went away while its route never completed: open it again after the frame,
  // in the layout of that moment, and hand the first caller the reopened page's result.
  auto reopenIfDropped = [state, page, opener]() {
    if ((state->popped && state->popped->isDone()) || state->reopening) return;
    state->reopening = true;
    tk::Scheduler::instance().addPostFrameCallback([state, page, opener](tk::Duration) {
      tk::Element* at = mountedOf(*opener);
      if (!at) {
        state->result.complete(std::any());
        return;
      }
      auto again = BaseNavigator::push(*at, page);
      again.onSettled([state, again] {
        if (!state->result.isCompleted()) state->result.complete(again.hasError() ? std::any() : again.get());
      });
    }, true);
  };
  tk::RoutePtr route;
  if (mobile) {
    // A card page over the whole window: once the window widens it opens again beside the side bar.
    auto reopenWide = [state, page, opener]() {
      if (state->reopening || state->result.isCompleted()) return;
      state->reopening = true;
      tk::Element* at = mountedOf(*opener);
      if (!at || NarrowPage::isInside(*at)) {
        state->result.complete(std::any());
        return;
      }
      auto again = BaseNavigator::push(*at, page);
      again.onSettled([state, again] {
        if (!state->result.isCompleted()) state->result.complete(again.hasError() ? std::any() : again.get());
      });
    };
    route = std::make_shared<CardPageRoute>([page, reopenWide](tk::BuildContext&) -> tk::ViewPtr {
      return tk::mk<NarrowPage>(page, reopenWide);
    });
  } else {
    route = std::make_shared<FadePageRoute>([page, reopenIfDropped](tk::BuildContext&) -> tk::ViewPtr {
      return tk::mk<DropWatch>(page, reopenIfDropped);
    });
  }
  state->popped = nav->push(route);
  // The route keeps the state (through its page's drop watch); the future it settles must not, or
  // a route that never completes leaves the two holding each other.
  state->popped->onSettled([weak = std::weak_ptr<Push>(state)] {
    auto state = weak.lock();
    if (!state || state->reopening || state->result.isCompleted()) return;
    state->result.complete(state->popped->hasError() ? std::any() : state->popped->get());
  });
  return state->result.future();
}

}  // namespace tessel
