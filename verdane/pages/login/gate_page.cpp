/*
 * Picks the first real page at start-up and shows a plain surface until the choice is made. The
 * page state spawns resolve() once; it awaits resolveGate(), stores the answer in decision_ and
 * triggers a rebuild, and that build schedules the route change for after the frame. Host check
 * and token renewal run in a separately spawned task, so the choice of route does not wait for
 * them.
 */
#include "verdane/pages/login/gate_page.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/pages/login/login_completion.h"
#include "verdane/pages/login/sign_in_port.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/shared_panel.h"

#include <optional>

namespace ks::pages {

QCoro::Task<bool> resolveGate(SignInPort* port, sc::Container* container) {
  if (!port) co_return false;
  try {
    auto ready = port->preferencesReady(5000);
    co_await std::move(ready);
    auto restore = port->restoreSavedSession();
    co_await std::move(restore);
    // Read after both waits, because the restore is what brings the stored session back.
    const bool signedIn = port->signedIn();
    if (signedIn && container) {
      container->notifier(userInfoStateProvider)->restoreUserInfoFromCache();
      container->notifier(subscribeInfoStateProvider)->restoreSubscribeInfoFromCache();
    }
    // Spawned, not awaited. It starts for a signed-out user too, and then only checks the host.
    rt::spawn(warmUpSessionInBackground(port, container), QStringLiteral("session warm-up"));
    co_return signedIn;
  } catch (...) {
    // Whatever failed, the user signs in again; the failure is not reported.
    co_return false;
  }
}

namespace {
// Turns an exception into false, so the warm-up's single retry handles a throw and a negative
// answer alike.
QCoro::Task<bool> checked(SignInPort* port, bool force) {
  try {
    auto check = port->checkAvailability(force);
    const bool ok = co_await std::move(check);
    co_return ok;
  } catch (...) {
    co_return false;
  }
}
QCoro::Task<bool> renewed(SignInPort* port) {
  try {
    auto renewal = port->refreshTokenOnAppStartup(true);
    const bool ok = co_await std::move(renewal);
    co_return ok;
  } catch (...) {
    co_return false;
  }
}
}  // namespace

QCoro::Task<> warmUpSessionInBackground(SignInPort* port, sc::Container* container) {
  if (!port) co_return;
  if (!port->signedIn()) {
    co_await checked(port, true);
    co_return;
  }
  if (container) container->notifier(panelRefreshSignalProvider)->notifyStartupSessionReady();
  auto ensure = port->ensureOssConfigLoaded();
  rt::spawn(std::move(ensure), QStringLiteral("remote configuration"));
  std::optional<rt::Future<bool>> renewal;
  // With an API base at hand the renewal overlaps the host check; without one it has to wait until
  // a check has succeeded.
  if (port->hasApiBase()) renewal = rt::toFuture(renewed(port));
  bool ok = co_await checked(port, false);
  if (!ok) {
    co_await rt::sleep(800);
    // The user may sign out during a wait, so the session is read again after each one before more
    // work is done on it.
    if (!port->signedIn()) co_return;
    ok = co_await checked(port, false);
  }
  if (!port->signedIn()) co_return;
  // With no renewal started and both checks failed, the session is left as it is.
  if (renewal) {
    co_await *renewal;
  } else if (ok) {
    co_await renewed(port);
  }
}

namespace {

class GatePageState : public tk::State<GatePage> {
 public:
  // The task holds its own reference to the flag, so it can still read it after this state is
  // gone.
  void initState() override { rt::spawn(resolve(alive_), QStringLiteral("start-up gate")); }
  void dispose() override { *alive_ = false; }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    // build() can run many times; scheduled_ keeps it to one callback. The route changes after the
    // frame because replacing it here would alter the tree being built.
    if (decision_ && !navigated_ && !scheduled_) {
      scheduled_ = true;
      std::weak_ptr<bool> alive = alive_;
      tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
        if (auto a = alive.lock(); a && *a) navigateNow();
      });
    }
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    return tk::mk<tk::ColoredBox>(scheme.surface, tk::SizedBox::expand());
  }

 private:
  QCoro::Task<> resolve(std::shared_ptr<bool> alive) {
    sc::Container* container = tk::ProviderScope::containerOf(context());
    SignInPort* port = container ? container->read(signInPortProvider) : nullptr;
    bool signedIn = false;
    if (port) {
      signedIn = co_await resolveGate(port, container);
    } else if (container) {
      // No sign-in port (a build without the account client): the account state decides.
      AccountPanel* panel = container->read(accountPanelProvider);
      signedIn = panel && panel->signedIn();
    }
    // *alive is tested first: mounted() reads this object, which may no longer exist.
    if (!*alive || !mounted()) co_return;
    setState([this, signedIn] { decision_ = signedIn; });
  }

  void navigateNow() {
    if (!mounted() || navigated_ || !decision_) return;
    navigated_ = true;
    replaceWithNamedRoute(context(), *decision_ ? QStringLiteral("/home") : QStringLiteral("/login"), true);
  }

  std::optional<bool> decision_;
  bool navigated_ = false;
  bool scheduled_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> GatePage::createState() const { return std::make_unique<GatePageState>(); }

}  // namespace ks::pages
