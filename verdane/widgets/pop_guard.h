#pragma once
// The leave guard of pages and sheets: with nothing to guard every back action leaves at once;
// with `canLeave` each blocked attempt is asked, and on a yes the guard pops its route itself and
// then runs `onLeft`. An open local history entry (a page's search field) is closed first,
// without asking. Keeps no state but the route it found at its last build.
#include "platform/toolkit/widgets/actions.h"
#include "platform/toolkit/widgets/element.h"

#include <QCoro/QCoroTask>
#include <functional>

namespace ks::widgets {

class PopGuard : public tk::StatefulView {
 public:
  explicit PopGuard(tk::ViewPtr child) : child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::ViewPtr child;
  // Asked with the guard's context on each blocked leave; yes lets the guard pop the route. A
  // callback that handled the back action itself answers no.
  std::function<QCoro::Task<bool>(tk::BuildContext&)> canLeave;
  // Runs (awaited) after the guard popped the route on a yes; never after other pops.
  std::function<QCoro::Task<void>()> onLeft;
};

// Escape: back where the keyboard is. The window's own action pops the root navigator's top
// route; a part that keeps pages of its own (the home shell beside the rail) overrides it below.
struct EscapeBackIntent : tk::Intent {};

}  // namespace ks::widgets
