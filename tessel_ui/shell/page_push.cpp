#include "tessel_ui/shell/page_push.h"

#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/navigator.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/shell/fade_page_route.h"
#include "tessel_ui/theme/context.h"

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
}  // namespace

tk::RoutePtr BaseNavigator::routeOf(tk::BuildContext& ctx, tk::ViewPtr page) {
  auto build = [page](tk::BuildContext&) { return page; };
  if (BuildContextExtension::isMobileView(ctx)) return std::make_shared<CardPageRoute>(build);
  return std::make_shared<FadePageRoute>(build);
}

rt::Future<std::any> BaseNavigator::push(tk::BuildContext& ctx, tk::ViewPtr page) {
  tk::NavigatorState* nav = tk::Navigator::of(ctx);
  if (BuildContextExtension::isMobileView(ctx)) return nav->push(routeOf(ctx, page));
  struct Push {
    rt::Completer<std::any> result;
    std::optional<rt::Future<std::any>> popped;  // settles synchronously with the route's pop
    bool reopening = false;
  };
  auto state = std::make_shared<Push>();
  tk::Element* opener = &ctx.element();
  std::weak_ptr<const bool> openerLife = opener->lifeToken();
  // The page view went away while its route never completed: open it again after the frame,
  // in the layout of that moment, and hand the first caller the reopened page's result.
  auto reopenIfDropped = [state, page, opener, openerLife]() {
    if ((state->popped && state->popped->isDone()) || state->reopening) return;
    state->reopening = true;
    tk::Scheduler::instance().addPostFrameCallback([state, page, opener, openerLife](tk::Duration) {
      if (openerLife.expired() || !opener->mounted()) {
        state->result.complete(std::any());
        return;
      }
      auto again = BaseNavigator::push(*opener, page);
      again.onSettled([state, again] {
        if (!state->result.isCompleted()) state->result.complete(again.hasError() ? std::any() : again.get());
      });
    }, true);
  };
  auto route = std::make_shared<FadePageRoute>([page, reopenIfDropped](tk::BuildContext&) -> tk::ViewPtr {
    return tk::mk<DropWatch>(page, reopenIfDropped);
  });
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
