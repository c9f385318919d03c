/*
 * Puts a pop scope around a page and turns blocked back attempts into a question. The scope first
 * consults the pop test; a blocked attempt then starts a coroutine that asks, pops the route on a
 * yes and runs the follow-up.
 */
#include "verdane/widgets/pop_guard.h"
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/pop_scope.h"
#include "platform/toolkit/widgets/routes.h"

#include <memory>

namespace ks::widgets {

namespace {

class PopGuardState : public tk::State<PopGuard> {
 public:
  // Dropping the token tells a question still awaiting its answer that this state is gone.
  void dispose() override { alive_.reset(); }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    // Read on every build: the guard rebuilds when its route's state changes.
    route_ = tk::ModalRoute::of(ctx);
    return tk::mk<tk::PopScope>(view().child, [this] { return mayPop(); },
                                [this](bool didPop) { onAttempt(didPop); });
  }

 private:
  bool hasLocalHistory() const { return route_ && route_->willHandlePopInternally(); }

  // An open local history entry lets the back action through even when guarded, as it closes that
  // entry and not the page.
  bool mayPop() const { return !view().canLeave || hasLocalHistory(); }

  void onAttempt(bool didPop) {
    if (didPop || !view().canLeave || !mounted()) return;
    tk::NavigatorState* nav = tk::Navigator::maybeOf(context());
    if (hasLocalHistory()) {
      if (nav) nav->pop();
      return;
    }
    rt::spawn(ask(view().canLeave, view().onLeft, std::weak_ptr<int>(alive_)), QStringLiteral("leave guard"));
  }

  // The callbacks are taken by value so that they outlive the state, which the pop may dispose of
  // before the follow-up runs. The token is tested before any member is touched after the await.
  QCoro::Task<void> ask(std::function<QCoro::Task<bool>(tk::BuildContext&)> canLeave, std::function<QCoro::Task<void>()> onLeft,
                        std::weak_ptr<int> alive) {
    auto asking = canLeave(context());
    const bool yes = co_await std::move(asking);
    // A page removed while the question was open neither pops nor reports leaving.
    if (!yes || alive.expired() || !mounted()) co_return;
    if (tk::NavigatorState* nav = tk::Navigator::maybeOf(context())) nav->pop();
    if (onLeft) {
      auto left = onLeft();
      co_await std::move(left);
    }
  }

  tk::ModalRoute* route_ = nullptr;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

std::unique_ptr<tk::StateBase> PopGuard::createState() const { return std::make_unique<PopGuardState>(); }

}  // namespace ks::widgets
