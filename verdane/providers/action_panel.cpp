/*
 * Keeps the account data fresh by funnelling refresh requests into shared runs, and also drives
 * the recovery after a network loss and the offer of an app update. A request passes sign-in,
 * in-flight and throttle checks in refreshPanelDataSilently, then one run fetches user info with
 * the currency, the subscription and lastly the counters. Running futures and last-run times are
 * the shared state; an empty time means no throttle. Errors that mean an ended session are turned
 * into the expired-login display, while others are swallowed, logged or rethrown depending on the
 * entry point. Recovery and background refreshes end in the same forced path.
 */
#include "verdane/providers/action_panel.h"
#include "platform/base/throw_stacks.h"

#include "platform/base/logger.h"
#include "verdane/common/panel/app_update.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/shared_panel.h"

namespace ks {

QCoro::Task<void> PanelAction::refreshPanelDataSilently(bool force, bool includeSubscribe, bool includeCurrency,
                                                        bool swallowErrors) {
  sc::Ref r = ref();
  // Repeats for forced callers. After each wait the panel is read and checked again, since the
  // user may have signed out, and another forced caller may have started its run first, in which
  // case this one waits once more.
  while (true) {
    AccountPanel* panel = r.read(accountPanelProvider);
    if (!panel || !panel->signedIn() || !panel->hasApiBase()) co_return;
    if (panelRefresh_ && !panelRefresh_->isDone()) {
      // A forced refresh runs after the one in flight, never merged into it.
      auto waiting = awaitQuietly(*panelRefresh_);
      co_await std::move(waiting);
      // An unforced caller settles for the run it waited on and starts none of its own.
      if (!force) co_return;
      continue;
    }
    // With the last time at 100,000 ms, an unforced call at 129,999 stops here and one at 130,000
    // goes on.
    if (!force && lastPanelRefreshAt_ && rt::Clock::now() - *lastPanelRefreshAt_ < kPanelThrottle) co_return;
    // The two flags change places here: the private method takes the currency flag before the
    // subscription flag.
    rt::Future<void> running = rt::toFuture(runPanelDataRefresh(force, includeCurrency, includeSubscribe, swallowErrors));
    panelRefresh_ = running;
    std::exception_ptr failure;
    try {
      co_await running;
      // Stamped when the run ends, not when it starts. A forced run neither obeys the throttle nor
      // moves it.
      if (!force) lastPanelRefreshAt_ = rt::Clock::now();
    } catch (...) {
      failure = std::current_exception();
    }
    // Another caller woken by the same completion may already have stored a new run here. Clearing
    // that one would let a third caller start beside it, hence the identity check.
    if (panelRefresh_ && panelRefresh_->sameAs(running)) panelRefresh_.reset();
    if (failure) std::rethrow_exception(failure);
    co_return;
  }
}

// Expects a panel that the caller has already found non-null. Steps after the first fetches run
// one after another, so a failure in one skips the rest and reaches the common handling at the
// end.
QCoro::Task<void> PanelAction::runPanelDataRefresh(bool force, bool includeCurrency, bool includeSubscribe,
                                                   bool swallowErrors) {
  sc::Ref r = ref();
  AccountPanel* panel = r.read(accountPanelProvider);
  std::exception_ptr failure;
  try {
    // Waiting for the start-up renewal is bounded; running out is not a failure.
    auto ready = panel->awaitStartupSessionReady(force ? 10'000 : 4'000);
    co_await std::move(ready);
    // Checked again because the session may have ended during the wait.
    if (!panel->signedIn()) co_return;
    auto users = r.notifier(userInfoStateProvider);
    auto user = force ? users->fetchUserInfo() : users->fetchUserInfoIfNeeded();
    auto userFuture = rt::toFuture(std::move(user));
    std::optional<rt::Future<void>> currencyFuture;
    auto currency = r.notifier(currencySymbolStateProvider);
    if (includeCurrency) currencyFuture = rt::toFuture(currency->refresh());
    // Both run at once; the first failure is the refresh's failure, after both have ended.
    std::exception_ptr first;
    try {
      co_await userFuture;
    } catch (...) {
      first = std::current_exception();
    }
    if (currencyFuture) {
      try {
        co_await *currencyFuture;
      } catch (...) {
        if (!first) first = std::current_exception();
      }
    }
    if (first) std::rethrow_exception(first);
    if (includeSubscribe) {
      auto subscribe = r.notifier(subscribeInfoStateProvider);
      auto fetch = subscribe->fetchSubscribeInfoIfNeeded(force);
      co_await std::move(fetch);
    }
    auto stat = refreshUserStatSilently(force);
    co_await std::move(stat);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // An ended session counts as handled even when `swallowErrors` is false: the caller sees a
  // normal return.
  if (panel->isSessionInvalid(failure)) {
    auto react = reactToSessionExpiredError(failure);
    co_await std::move(react);
    co_return;
  }
  if (!swallowErrors) std::rethrow_exception(failure);
}

QCoro::Task<void> PanelAction::refreshUserStatSilently(bool force) {
  AccountPanel* panel = ref().read(accountPanelProvider);
  if (!panel || !panel->signedIn()) co_return;
  // Unlike the panel refresh, a forced call that meets a run in flight just waits for it; no
  // second run follows.
  if (userStatRefresh_ && !userStatRefresh_->isDone()) {
    auto waiting = awaitQuietly(*userStatRefresh_);
    co_await std::move(waiting);
    co_return;
  }
  if (!force && lastUserStatAt_ && rt::Clock::now() - *lastUserStatAt_ < kUserStatThrottle) co_return;
  rt::Future<void> running = rt::toFuture(runUserStat());
  userStatRefresh_ = running;
  auto waiting = awaitQuietly(running);
  co_await std::move(waiting);
  if (userStatRefresh_ && userStatRefresh_->sameAs(running)) userStatRefresh_.reset();
}

// Relies on the caller's check of the panel. An answer without counters leaves the unread state
// untouched, and failures end here, so the waiting side sees none.
QCoro::Task<void> PanelAction::runUserStat() {
  sc::Ref r = ref();
  AccountPanel* panel = r.read(accountPanelProvider);
  try {
    auto fetch = panel->fetchUserStat();
    std::optional<QList<int64_t>> counts = co_await std::move(fetch);
    if (counts) r.notifier(ticketUnreadProvider)->updateFromStat(*counts);
    // A panel that answers without counters answered all the same: it is asked again after 300 s.
    lastUserStatAt_ = rt::Clock::now();
  } catch (...) {
    // Other failures leave the time as it was.
    if (panel->isSessionInvalid(std::current_exception())) panel->showExpiredLogin(std::current_exception());
  }
}

QCoro::Task<void> PanelAction::reactToSessionExpiredError(std::exception_ptr error) {
  AccountPanel* panel = ref().read(accountPanelProvider);
  if (panel && panel->isSessionInvalid(error)) panel->showExpiredLogin(error);
  co_return;
}

void PanelAction::startForcedRefresh() {
  // The lambda captures nothing and takes what it needs as parameters, which are copied into the
  // coroutine's frame. Captures would die with the lambda when this method returns, while the task
  // may still be running.
  auto body = [](PanelAction* self, sc::Ref r) -> QCoro::Task<void> {
    AccountPanel* panel = r.read(accountPanelProvider);
    try {
      // Forced, without the subscription, with the currency, and throwing, so that a failure ends
      // in the catch below rather than in the spawned task.
      auto refresh = self->refreshPanelDataSilently(true, false, true, false);
      co_await std::move(refresh);
    } catch (...) {
      if (panel && panel->isSessionInvalid(std::current_exception())) panel->showExpiredLogin(std::current_exception());
    }
  };
  rt::spawn(body(this, ref()), QStringLiteral("panel refresh"));
}

void PanelAction::refreshPanelDataInBackground() { startForcedRefresh(); }

QCoro::Task<void> PanelAction::restorePanelCache() {
  sc::Ref r = ref();
  try {
    auto users = r.notifier(userInfoStateProvider);
    // Fills a state that is still empty, so cached data does not replace what a fetch has already
    // delivered. The subscription below follows the same rule.
    if (!users->state()) users->restoreUserInfoFromCache();
    auto subscribe = r.notifier(subscribeInfoStateProvider);
    if (!subscribe->state()) subscribe->restoreSubscribeInfoFromCache();
    // The status is derived from whatever the state now holds, cached or fetched earlier.
    if (const auto& info = subscribe->state()) {
      const AppLocalizations& l10n = currentAppLocalizations();
      r.notifier(subscriptionStatusProvider)->setValue(subscriptionStatusFromInfo(*info, l10n.noPlan(), l10n.planExpired()));
    }
    r.notifier(currencySymbolStateProvider)->restoreFromCache();
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("restorePanelCache failed: ") + QString::fromUtf8(e.what()) + QStringLiteral("\n") +
                          failureStackTrace(std::current_exception()),
                      LogLevel::warning);
  } catch (...) {
    commonPrint().log(QStringLiteral("restorePanelCache failed: unknown error\n") + failureStackTrace(std::current_exception()),
                      LogLevel::warning);
  }
  co_return;
}

QCoro::Task<void> PanelAction::onNetworkRestored() {
  const rt::Millis now = rt::Clock::now();
  if (lastNetworkRestoreAt_ && now - *lastNetworkRestoreAt_ < kNetworkRestoreThrottle) co_return;
  // Stamped before the work starts, so a burst of connectivity events within 3 s leads to one
  // recovery.
  lastNetworkRestoreAt_ = now;
  sc::Ref r = ref();
  AccountPanel* panel = r.read(accountPanelProvider);
  commonPrint().log(QStringLiteral("[网络恢复] 补拉 OSS / 订阅"), LogLevel::info);
  if (!panel) co_return;
  // A failed reload does not end the recovery; the host check below decides whether to go on.
  try {
    auto reload = panel->reloadRemoteConfig();
    co_await std::move(reload);
  } catch (...) {
  }
  // Turns a throwing check into "not reachable". It is called twice, the second time 600 ms after
  // a first failure.
  auto reachable = [panel]() -> QCoro::Task<bool> {
    try {
      auto check = panel->checkApiHost();
      bool ok = co_await std::move(check);
      co_return ok;
    } catch (...) {
    }
    co_return false;
  };
  auto firstCheck = reachable();
  bool up = co_await std::move(firstCheck);
  if (!up) {
    co_await rt::sleep(600);
    auto secondCheck = reachable();
    up = co_await std::move(secondCheck);
  }
  if (!up) {
    commonPrint().log(QStringLiteral("[网络恢复] host 未就绪，等待下次连通性变化再试"), LogLevel::warning);
    lastNetworkRestoreAt_.reset();
    co_return;
  }
  co_await rt::sleep(300);
  if (!panel->signedIn()) co_return;
  try {
    auto renew = panel->refreshTokenOnAppStartup(false);
    co_await std::move(renew);
  } catch (...) {
  }
  // A failed renewal is ignored above; what counts is whether the user is still signed in
  // afterwards.
  if (!panel->signedIn()) co_return;
  // Listeners are told after the host has answered and the renewal has been tried, so their own
  // requests do not run ahead of either.
  r.notifier(panelRefreshSignalProvider)->notifyNetworkRestored();
  startForcedRefresh();
}

UpdatePrompts* noUpdatePrompts(sc::Ref) { return nullptr; }

QCoro::Task<void> PanelAction::checkUpdateResultHandle(std::optional<Json> result, bool isUser) {
  UpdatePrompts* prompts = ref().read(updatePromptsProvider);
  if (!prompts) co_return;
  const AppLocalizations& l10n = currentAppLocalizations();
  if (!result || !result->is_object()) {
    if (isUser) prompts->showAlert(l10n.checkUpdate(), l10n.checkUpdateError());
    co_return;
  }
  std::exception_ptr failure;
  try {
    // A missing or null field gives none, so the caller's fallback applies. A string is taken as
    // it is, even when empty, and any other value as its JSON text: a version given as the number
    // 7 becomes "7".
    auto text = [&](const char* key) -> std::optional<QString> {
      auto it = result->find(key);
      if (it == result->end() || it->is_null()) return std::nullopt;
      return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
    };
    const QString version = text("version").value_or(l10n.newVersion());
    const QString notes = text("body").value_or(l10n.newVersionAvailable());
    const QString url = text("download_url").value_or(QString());
    const bool force = panel::parseForceUpdateFlag(result->value("forceUpdate", Json()));
    // The window may be hidden after a silent start.
    if (ref().read(appSettingProvider).silentLaunch) prompts->showWindow();
    auto ask = prompts->showUpdateDiscovery(notes, force, version);
    const bool update = co_await std::move(ask);
    if (!update) co_return;
    auto download = prompts->handleAppUpdateDownload(url, force, version);
    co_await std::move(download);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && isUser) prompts->showAlert(l10n.checkUpdate(), l10n.checkUpdateProcessFailed(rt::errorText(failure)));
}

QCoro::Task<void> PanelAction::scheduleAutoCheckUpdateAfterUiReady() {
  co_await rt::sleep(600);
  sc::Ref r = ref();
  UpdatePrompts* prompts = r.read(updatePromptsProvider);
  if (!prompts || !r.read(appSettingProvider).autoCheckUpdate) co_return;
  // The check goes ahead even when the configuration cannot be loaded.
  try {
    auto load = prompts->ensureRemoteConfigLoaded();
    co_await std::move(load);
  } catch (...) {
  }
  // The setting may have changed meanwhile.
  if (!r.read(appSettingProvider).autoCheckUpdate) co_return;
  auto check = prompts->checkForUpdate();
  std::optional<Json> release = co_await std::move(check);
  auto handle = checkUpdateResultHandle(std::move(release), false);
  co_await std::move(handle);
}

// Clears the times but leaves runs in flight alone: an unforced refresh that ends after this call
// stamps its time again.
void PanelAction::resetRefreshThrottle() {
  lastPanelRefreshAt_.reset();
  lastUserStatAt_.reset();
  lastNetworkRestoreAt_.reset();
}

}  // namespace ks
