/*
 * While mounted, the state lends its closer a function that takes the dialog's route off the
 * navigator, and withdraws it on dispose.
 */
#include "verdane/widgets/closable_dialog.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"

namespace ks::widgets {

namespace {

class ClosableDialogState : public tk::State<ClosableDialog> {
 public:
  void initState() override {
    // closeNow holds a bare `this` and may run from a later frame; the token dies with the state,
    // so it is tested before mounted() is called.
    std::weak_ptr<int> alive = alive_;
    auto closeNow = [this, alive] {
      if (alive.expired() || !mounted()) return;
      tk::NavigatorState* nav = tk::Navigator::maybeOf(context());
      tk::ModalRoute* route = tk::ModalRoute::of(context());
      if (!nav || !route) return;
      // With another route on top, pop() would close that one instead, so this route is removed
      // from beneath it.
      if (route->isCurrent()) nav->pop();
      else nav->removeRoute(route);
    };
    view().closer->close = closeNow;
    // Asked to close before it was built: it goes after its first frame.
    if (view().closer->requested)
      tk::Scheduler::instance().addPostFrameCallback([closeNow](tk::Duration) { closeNow(); }, true);
  }
  void dispose() override { view().closer->close = nullptr; }
  tk::ViewPtr build(tk::BuildContext&) override { return view().child; }

 private:
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

std::unique_ptr<tk::StateBase> ClosableDialog::createState() const { return std::make_unique<ClosableDialogState>(); }

}  // namespace ks::widgets
