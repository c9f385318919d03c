/*
 * Registers two callbacks with the enclosing modal route: one answers whether it may pop, the
 * other hears the outcome. The guard follows the state to a new route and is removed on dispose.
 */
#include "platform/toolkit/widgets/pop_scope.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include <memory>

namespace tk {
namespace {
class PopScopeState : public State<PopScope> {
 public:
  void didChangeDependencies() override {
    ModalRoute* r = ModalRoute::of(context());
    if (r == route_) return;
    if (route_) route_->removePopGuard(token_);
    route_ = r;
    // Both callbacks read view() when called, so a rebuilt view takes effect without registering
    // again; an empty canPop allows the pop.
    if (route_)
      token_ = route_->addPopGuard([this] { return !view().canPop || view().canPop(); },
                                   [this](bool did) { if (view().onPopInvoked) view().onPopInvoked(did); });
  }
  void dispose() override {
    if (route_) route_->removePopGuard(token_);
  }
  ViewPtr build(BuildContext&) override { return view().child; }

 private:
  ModalRoute* route_ = nullptr;
  int token_ = 0;
};
}  // namespace

std::unique_ptr<StateBase> PopScope::createState() const { return std::make_unique<PopScopeState>(); }

}  // namespace tk
