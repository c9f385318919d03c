// The panel action over the scripted panel on virtual time: throttles, forced refreshes queued
// behind a running one, the counters, the start-up cache and the network-restored catch-up.
#include "tests/verdane/providers/scripted_panel.h"
#include "tests/support/log_capture.h"
#include "verdane/providers/action_panel.h"
#include "verdane/providers/shared_panel.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"

using namespace ks;
using kstest::SessionEnded;

namespace {

using PanelActionTest = kstest::AccountFixture;

// Records what the update road showed and answers the discovery dialog as told.
struct RecordingPrompts : UpdatePrompts {
  std::optional<Json> release;
  bool accept = true;
  bool failDialog = false;
  int checks = 0, loads = 0, windows = 0;
  QStringList alerts, dialogs, downloads;
  QCoro::Task<std::optional<Json>> checkForUpdate() override {
    ++checks;
    std::optional<Json> copy = release;
    co_return copy;
  }
  QCoro::Task<> ensureRemoteConfigLoaded() override {
    ++loads;
    co_return;
  }
  void showWindow() override { ++windows; }
  QCoro::Task<bool> showUpdateDiscovery(QString notes, bool force, QString version) override {
    if (failDialog) throw AppException(QStringLiteral("ui"), QStringLiteral("no window"));
    dialogs << QStringLiteral("%1|%2|%3").arg(version, notes, force ? "forced" : "optional");
    co_return accept;
  }
  QCoro::Task<> handleAppUpdateDownload(QString url, bool force, QString version) override {
    downloads << QStringLiteral("%1|%2|%3").arg(url, version, force ? "forced" : "optional");
    co_return;
  }
  void showAlert(QString title, QString message) override { alerts << title + ": " + message; }
};

class PanelUpdateTest : public kstest::AccountFixture {
 protected:
  void SetUp() override {
    AccountFixture::SetUp();
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(accountPanelProvider, static_cast<AccountPanel*>(panel.get())),
        sc::overrideWithValue(updatePromptsProvider, static_cast<UpdatePrompts*>(&prompts))});
  }
  RecordingPrompts prompts;
};

TEST_F(PanelActionTest, UnforcedRefreshesAreThrottledAndAForcedOneRunsAfterTheOneInFlight) {
  auto action = container->notifier(panelActionProvider);
  run(action->refreshPanelDataSilently(false, true));
  EXPECT_EQ(panel->userCalls, 1);
  EXPECT_EQ(panel->subscribeCalls, 1);
  EXPECT_EQ(panel->statCalls, 1);
  EXPECT_EQ(panel->readyWaits, (QList<qint64>{4'000}));
  EXPECT_EQ(container->read(ticketUnreadProvider).pendingOrders, 2);
  EXPECT_EQ(container->read(ticketUnreadProvider).openTickets, 5);

  loop->advance(29'000);
  run(action->refreshPanelDataSilently(false, true));
  EXPECT_EQ(panel->userCalls, 1) << "within 30 s";

  // A forced refresh during a running one waits for it, then runs on its own.
  panel->withdrawGate.emplace();
  auto gate = *panel->withdrawGate;
  rt::spawn(action->refreshPanelDataSilently(true, false, true), QStringLiteral("first"));
  loop->runUntilIdle();
  const int before = panel->userCalls;
  rt::spawn(action->refreshPanelDataSilently(true, false), QStringLiteral("forced"));
  loop->runUntilIdle();
  EXPECT_EQ(panel->userCalls, before) << "the forced one waits";
  panel->withdrawGate.reset();
  gate.complete(Json{{"currency_symbol", "$"}});
  loop->runUntilIdle();
  EXPECT_EQ(panel->userCalls, before + 1);
  EXPECT_EQ(panel->readyWaits.last(), 10'000);

  // Signed out or without an API base nothing is asked.
  const int calls = panel->userCalls;
  panel->apiBase = false;
  run(action->refreshPanelDataSilently(true, true));
  panel->apiBase = true;
  panel->token = false;
  run(action->refreshPanelDataSilently(true, true));
  EXPECT_EQ(panel->userCalls, calls);
}

TEST_F(PanelActionTest, AnEndedSessionShowsTheSignInOnceAndIsNotThrown) {
  auto action = container->notifier(panelActionProvider);
  panel->userFailure = std::make_exception_ptr(SessionEnded());
  bool thrown = false;
  auto loud = [](PanelAction* a, bool* out) -> QCoro::Task<> {
    try {
      auto t = a->refreshPanelDataSilently(true, false, false, false);
      co_await std::move(t);
    } catch (...) {
      *out = true;
    }
  };
  run(loud(action.get(), &thrown));
  EXPECT_FALSE(thrown);
  EXPECT_EQ(panel->expired, 1);
}

TEST_F(PanelActionTest, CountersAreSharedThrottledAndKeptWhenNoneCame) {
  auto action = container->notifier(panelActionProvider);
  panel->statGate.emplace();
  auto gate = *panel->statGate;
  rt::spawn(action->refreshUserStatSilently(true), QStringLiteral("a"));
  rt::spawn(action->refreshUserStatSilently(true), QStringLiteral("b"));
  loop->runUntilIdle();
  gate.complete(QList<int64_t>{1, 0, 0});
  loop->runUntilIdle();
  EXPECT_EQ(panel->statCalls, 1) << "the second caller joins";
  EXPECT_EQ(container->read(ticketUnreadProvider).pendingOrders, 1);

  loop->advance(299'000);
  run(action->refreshUserStatSilently(false));
  EXPECT_EQ(panel->statCalls, 1) << "within 300 s";
  loop->advance(2'000);
  // No counters: the answer is a success all the same, so an unforced call within 300 s asks
  // nothing; a failure records no time, so the next call asks again.
  panel->stat.reset();
  run(action->refreshUserStatSilently(true));
  run(action->refreshUserStatSilently(false));
  EXPECT_EQ(panel->statCalls, 2) << "an answer without counters did not start the 300 s";
  EXPECT_EQ(container->read(ticketUnreadProvider).pendingOrders, 1);
  loop->advance(301'000);
  panel->statFailure = std::make_exception_ptr(AppException(QStringLiteral("net"), QStringLiteral("down")));
  run(action->refreshUserStatSilently(false));
  panel->statFailure = nullptr;
  run(action->refreshUserStatSilently(false));
  EXPECT_EQ(panel->statCalls, 4) << "a failed fetch started the 300 s";
}

TEST_F(PanelActionTest, TheCacheIsRestoredWithTheSubscriptionStatus) {
  auto subscribe = container->notifier(subscribeInfoStateProvider);
  SubscribeInfo expired = SubscribeInfo::empty();
  expired.plan.id = 3;
  expired.expiredAt = 1;  // long past
  subscribe->updateSubscribeInfo(expired);
  restart();
  run(container->notifier(panelActionProvider)->restorePanelCache());
  ASSERT_TRUE(container->read(subscribeInfoStateProvider).has_value());
  const SubscriptionStatus status = container->read(subscriptionStatusProvider);
  EXPECT_FALSE(status.active);
  EXPECT_EQ(status.message, currentAppLocalizations().planExpired());
}

// A failing restore step is logged with the failure, a line break and its stack trace.
TEST_F(PanelActionTest, AFailedCacheRestoreIsLoggedWithItsStackTrace) {
  container = std::make_unique<sc::Container>(std::vector<sc::Override>{
      sc::overrideWithValue(accountPanelProvider, static_cast<AccountPanel*>(panel.get())),
      sc::overrideWith(currencySymbolStateProvider,
                       []() -> std::shared_ptr<CurrencySymbolState> { throw StateError(QStringLiteral("no store")); })});
  warnings.clear();
  run(container->notifier(panelActionProvider)->restorePanelCache());
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(kstest::isHeadThenTrace(warnings[0], QStringLiteral("[APP] restorePanelCache failed: no store\n")))
      << warnings[0].toStdString();
}

TEST_F(PanelActionTest, NetworkRestoredCatchesUpOnceInThreeSecondsAndRetriesAnUnreachableHostLater) {
  auto action = container->notifier(panelActionProvider);
  // Down twice: logged, and the throttle is cleared so the next change tries at once.
  panel->hostAnswers = {false, false};
  run(action->onNetworkRestored());
  loop->advance(1'000);
  loop->runUntilIdle();
  EXPECT_EQ(panel->hostChecks, 2);
  EXPECT_EQ(panel->renewCalls, 0);
  ASSERT_FALSE(warnings.isEmpty());
  EXPECT_TRUE(warnings.last().contains(QStringLiteral("host 未就绪")));

  // Down once, then up: the session is renewed, the signal raised and the data refreshed.
  panel->hostAnswers = {false, true};
  const int64_t tick = container->read(panelRefreshSignalProvider).tick;
  run(action->onNetworkRestored());
  loop->advance(1'000);
  loop->runUntilIdle();
  EXPECT_EQ(panel->reloadCalls, 2);
  EXPECT_EQ(panel->renewCalls, 1);
  EXPECT_EQ(container->read(panelRefreshSignalProvider).kind, PanelRefreshKind::networkRestored);
  EXPECT_EQ(container->read(panelRefreshSignalProvider).tick, tick + 1);
  EXPECT_EQ(panel->withdrawCalls, 1) << "the refresh takes the currency too";

  run(action->onNetworkRestored());
  EXPECT_EQ(panel->reloadCalls, 2) << "within 3 s of the last";
  loop->advance(3'000);
  run(action->onNetworkRestored());
  EXPECT_EQ(panel->reloadCalls, 3);
}

TEST_F(PanelUpdateTest, ACheckResultIsOfferedAndOnlyTheUserHearsOfNothingNewOrAFailure) {
  const AppLocalizations& l = currentAppLocalizations();
  auto action = container->notifier(panelActionProvider);
  run(action->checkUpdateResultHandle(std::nullopt, false));
  EXPECT_TRUE(prompts.alerts.isEmpty());
  run(action->checkUpdateResultHandle(std::nullopt, true));
  EXPECT_EQ(prompts.alerts, QStringList{l.checkUpdate() + ": " + l.checkUpdateError()});

  const Json release{{"version", "2.1"}, {"body", "Fixes"}, {"download_url", "https://example.com/k.exe"},
                     {"forceUpdate", " TRUE "}};
  run(action->checkUpdateResultHandle(release, false));
  EXPECT_EQ(prompts.dialogs, QStringList{"2.1|Fixes|forced"});
  EXPECT_EQ(prompts.downloads, QStringList{"https://example.com/k.exe|2.1|forced"});
  EXPECT_EQ(prompts.windows, 0) << "shown only after a silent start";

  // Declined: nothing downloads. Defaults stand in for missing values.
  prompts.accept = false;
  run(action->checkUpdateResultHandle(Json{{"forceUpdate", 0}}, false));
  EXPECT_EQ(prompts.dialogs.last(), l.newVersion() + "|" + l.newVersionAvailable() + "|optional");
  EXPECT_EQ(prompts.downloads.size(), 1);

  prompts.failDialog = true;
  prompts.alerts.clear();
  run(action->checkUpdateResultHandle(release, false));
  EXPECT_TRUE(prompts.alerts.isEmpty());
  run(action->checkUpdateResultHandle(release, true));
  ASSERT_EQ(prompts.alerts.size(), 1);
  EXPECT_TRUE(prompts.alerts[0].contains(QStringLiteral("no window")));
}

TEST_F(PanelUpdateTest, TheAutomaticCheckWaitsForTheFirstFrameAndFollowsTheSetting) {
  auto action = container->notifier(panelActionProvider);
  prompts.release = Json{{"version", "3.0"}};
  rt::spawn(action->scheduleAutoCheckUpdateAfterUiReady(), QStringLiteral("auto check"));
  loop->advance(599);
  EXPECT_EQ(prompts.checks, 0);
  loop->advance(1);
  loop->runUntilIdle();
  EXPECT_EQ(prompts.loads, 1);
  EXPECT_EQ(prompts.checks, 1);
  EXPECT_EQ(prompts.dialogs.size(), 1);

  auto keep = container->listen(appSettingProvider, [](const auto&, const auto&) {});
  AppSettingProps off = container->read(appSettingProvider);
  off.autoCheckUpdate = false;
  container->notifier(appSettingProvider)->setValue(off);
  run(action->scheduleAutoCheckUpdateAfterUiReady());
  loop->advance(1'000);
  loop->runUntilIdle();
  EXPECT_EQ(prompts.checks, 1);
}

}  // namespace
