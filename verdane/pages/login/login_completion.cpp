/*
 * Carries a successful sign-in over to the home page and offers the route replacement that the
 * start-up gate uses as well. completePanelLogin() first awaits the removal of the old
 * subscription, then starts the data prefetch without waiting for it, resets per-session state
 * and, if the page is still shown, raises the login signal and navigates. The prefetch bounds its
 * first request with within(), so a slow server cannot hold back the second.
 */
#include "verdane/pages/login/login_completion.h"
#include "platform/base/async.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "platform/base/throw_stacks.h"
#include "platform/toolkit/widgets/navigator.h"
#include "verdane/models/app/profile.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/action_system.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/shared_panel.h"
#include "verdane/providers/view_navigation.h"

namespace ks::pages {

namespace {

QString failureText(std::exception_ptr e) { return rt::errorText(e); }

// Completes with true when `task` ended within `ms`, false at the bound (the task goes on).
QCoro::Task<bool> within(QCoro::Task<> task, rt::Millis ms) {
  // The runner and the timer hold copies that settle the same result. Each checks isDone() first,
  // so whichever comes second does nothing.
  rt::Completer<bool> done;
  auto run = [](QCoro::Task<> t, rt::Completer<bool> c) -> QCoro::Task<> {
    std::exception_ptr error;
    try {
      co_await std::move(t);
    } catch (...) {
      error = std::current_exception();
    }
    // After the bound has passed, a late result or error is dropped here.
    if (c.future().isDone()) co_return;
    if (error) c.completeError(error);
    else c.complete(true);
  };
  rt::spawn(run(std::move(task), done), QStringLiteral("bounded wait"));
  rt::Timer bound = rt::Timer::once(ms, [done]() mutable {
    if (!done.future().isDone()) done.complete(false);
  });
  // An error from the task is rethrown here; false stands for the time-out alone.
  const bool ok = co_await done.future();
  co_return ok;
}

}  // namespace

QCoro::Task<> clearSubscriptionProfile(sc::Container& container) {
  co_await clearPanelSubscriptionProfile(container);
}

// Two separate try blocks, so a failed user fetch does not stop the currency refresh. If the fetch
// takes 13 s, within() gives false at 12 s, the time-out is logged and the refresh starts while
// the fetch is still running.
QCoro::Task<> prefetchLoginPanelData(sc::Container* container) {
  // Each failure with a line feed and the stack it was thrown from (for the time-out, this one).
  auto logged = [](const QString& head, std::exception_ptr e) {
    commonPrint().log(head + failureText(e) + QStringLiteral("\n") + failureStackTrace(e), LogLevel::warning);
  };
  try {
    auto fetch = container->notifier(userInfoStateProvider)->fetchUserInfo();
    const bool inTime = co_await within(std::move(fetch), 12'000);
    // Thrown inside the try so that the time-out is logged like other failures.
    if (!inTime) throw TimeoutError(QStringLiteral("user info not fetched within 12 s"));
  } catch (...) {
    logged(QStringLiteral("panel login prefetch failed: "), std::current_exception());
  }
  try {
    auto refresh = container->notifier(currencySymbolStateProvider)->refresh(true);
    co_await std::move(refresh);
  } catch (...) {
    logged(QStringLiteral("panel login currency refresh failed: "), std::current_exception());
  }
}

// Does nothing when there is no navigator, no route factory or no route for the name; the caller
// is not told.
void replaceWithNamedRoute(tk::BuildContext& page, const QString& name, bool instant) {
  tk::NavigatorState* nav = tk::Navigator::maybeOf(page);
  if (!nav) return;
  const auto& factory = nav->view().onGenerateRoute;
  if (!factory) return;
  tk::RouteSettings settings;
  settings.name = name;
  if (tk::RoutePtr route = factory(settings)) nav->pushReplacement(route, {}, instant);
}

QCoro::Task<> completePanelLogin(tk::BuildContext* page, std::function<bool()> mounted, sc::Container& container,
                                 PanelLoginNavigation mode) {
  // Awaited first, so the old profile has been dealt with before the login signal below is raised.
  co_await clearSubscriptionProfile(container);
  rt::spawn(prefetchLoginPanelData(&container), QStringLiteral("panel login prefetch"));
  container.invalidate(clientNoticesProvider);
  container.notifier(dashboardSessionChecksProvider)->reset();
  // The steps above run even if the page has closed; those below need it. Nothing after this check
  // suspends, so `page` stays valid to the end; a co_await added below would need a new check.
  if (!mounted || !mounted()) co_return;
  // The tray catches up by itself: the sign-in does not wait for it.
  rt::spawn(container.notifier(systemActionProvider)->updateTray(), QStringLiteral("tray after sign-in"));
  // The dashboard is selected only if the current navigation items contain it.
  for (const NavigationItem& item : container.read(currentNavigationItemsStateProvider).value)
    if (item.label == PageLabel::dashboard) container.notifier(currentPageLabelProvider)->setValue(PageLabel::dashboard);
  container.notifier(panelRefreshSignalProvider)->notifyLoginSuccess();
  if (mode == PanelLoginNavigation::replace) {
    replaceWithNamedRoute(*page, QStringLiteral("/home"), false);
    co_return;
  }
  tk::NavigatorState* nav = tk::Navigator::maybeOf(*page);
  // The predicate refuses every route, so none stays below "/home".
  if (nav) nav->pushNamedAndRemoveUntil(QStringLiteral("/home"), [](tk::Route&) { return false; });
}

}  // namespace ks::pages
