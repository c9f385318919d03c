// The account data the pages share, over a scripted panel and real preference files in a
// temporary directory on virtual time: throttles, folded fetches, caches and ended sessions.
#include "tests/support/state_test.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/shared_panel.h"
#include "verdane/providers/support_panel.h"
#include "tests/verdane/providers/scripted_panel.h"
#include <QFile>
#include <QTemporaryDir>

using namespace ks;
using kstest::ScriptedPanel;
using kstest::SessionEnded;

namespace {

using AccountStateTest = kstest::AccountFixture;

}  // namespace

// Time here is virtual and counted in milliseconds. The clock stands still until advance() moves
// it, so throttle windows can be tested to the second without waiting. restart() plays the next
// run of the program over the same preference files, so what is still there afterwards came from
// disk.
TEST_F(AccountStateTest, UserInfoIsThrottledCachedEncryptedAndRestoredOnTheNextRun) {
  auto user = container->notifier(userInfoStateProvider);
  run(user->fetchUserInfoIfNeeded());
  EXPECT_EQ(panel->userCalls, 1);
  EXPECT_EQ(container->read(userInfoProvider)->email, "user@example.com");
  loop->advance(299'000);
  run(user->fetchUserInfoIfNeeded());
  EXPECT_EQ(panel->userCalls, 1) << "fresh within 300 s";
  // The clock now stands 301 s after the first success, just past the 300 s window, so the same
  // plain call that was ignored at 299 s goes to the panel.
  loop->advance(2'000);
  run(user->fetchUserInfoIfNeeded());
  EXPECT_EQ(panel->userCalls, 2);
  // The cache holds no readable account data.
  const QByteArray file = fileText();
  // The key's name is looked for first because the check on the address would also pass on an
  // empty or unwritten file. Together they show that an entry was stored and that its value is not
  // plain text.
  EXPECT_TRUE(file.contains("cached_user_info"));
  EXPECT_FALSE(file.contains("user@example.com"));

  restart();
  // Nothing is loaded by itself after a restart. The empty state read here proves that the values
  // below come from the explicit restore, not from memory or a new fetch.
  EXPECT_FALSE(container->read(userInfoStateProvider).has_value());
  container->notifier(userInfoStateProvider)->restoreUserInfoFromCache();
  ASSERT_TRUE(container->read(userInfoStateProvider).has_value());
  EXPECT_EQ(container->read(userInfoStateProvider)->uuid, "uuid-1");
  EXPECT_EQ(container->read(userInfoStateProvider)->commissionBalance, 20);

  // Clearing removes the cache: the next run shows nothing until a fetch succeeds.
  container->notifier(userInfoStateProvider)->clearUserInfo();
  // Clearing empties the state in memory as well, so a second restart and restore are needed to
  // tell whether the stored entry went too.
  restart();
  container->notifier(userInfoStateProvider)->restoreUserInfoFromCache();
  EXPECT_FALSE(container->read(userInfoStateProvider).has_value());
}

TEST_F(AccountStateTest, FailedOrEndedFetchesKeepTheStateAndOnlyAnEndedSessionShowsTheSignIn) {
  struct Case {
    const char* name;
    std::exception_ptr failure;
    // The number of times the panel is told that the session has ended, checked against
    // panel->expired after the failed fetch.
    int expired;
  } cases[] = {
      {"network failure", std::make_exception_ptr(AppException(QStringLiteral("net"), QStringLiteral("offline"))), 0},
      {"ended session", std::make_exception_ptr(SessionEnded()), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The count of 2 expected below is absolute in both cases, so it relies on restart() giving
    // counters that begin at zero again.
    restart();
    auto user = container->notifier(userInfoStateProvider);
    // The old value makes a wiped or overwritten state visible after the failure. Setting it this
    // way does not start the throttle window, since the plain fetch that follows still has to
    // reach the panel and fail there.
    user->updateUserInfo(UserInfo{QStringLiteral("old@example.com"), {}, 0, 0});
    panel->userFailure = c.failure;
    run(user->fetchUserInfoIfNeeded());
    EXPECT_EQ(container->read(userInfoStateProvider)->email, "old@example.com");
    EXPECT_EQ(panel->expired, c.expired);
    // The time is recorded only on success: the next call fetches at once.
    panel->userFailure = nullptr;
    run(user->fetchUserInfoIfNeeded());
    EXPECT_EQ(panel->userCalls, 2);
    EXPECT_EQ(container->read(userInfoStateProvider)->email, "user@example.com");
  }
  // An answer that arrives after sign-out is dropped.
  restart();
  // The gate holds the panel's answer back. The request goes out while signed in, the token is
  // taken away, and then the answer is released through the copy of the gate, so the sign-in has
  // to be checked again when the answer arrives and not just before the request.
  panel->subscribeGate.emplace();
  auto gate = *panel->subscribeGate;
  run(container->notifier(subscribeInfoStateProvider)->fetchSubscribeInfo());
  panel->token = false;
  gate.complete(SubscribeInfo::empty());
  loop->runUntilIdle();
  EXPECT_FALSE(container->read(subscribeInfoStateProvider).has_value());
}

TEST_F(AccountStateTest, AForcedSubscriptionFetchFoldsIntoARunningOneUnlessItIsOlderThanTwoSeconds) {
  auto subscribe = container->notifier(subscribeInfoStateProvider);
  struct Case {
    const char* name;
    bool runningFails;  // the running fetch ends without a success
    // The plain call counts as one. If it succeeds, the forced call is content with that result
    // and the total stays 1. If it fails, the forced call makes a fetch of its own and the total
    // is 2.
    int calls;          // fetches in all after the forced call
  } cases[] = {
      {"the running fetch succeeds", false, 1},
      {"the running fetch fails", true, 2},
  };
  int before = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    subscribe = container->notifier(subscribeInfoStateProvider);
    // The counts below are differences from this point, so it has to be read after restart() and
    // before the first call of the case.
    before = panel->subscribeCalls;
    panel->subscribeGate.emplace();
    auto gate = *panel->subscribeGate;
    run(subscribe->fetchSubscribeInfoIfNeeded());
    // No time has passed since the plain call and its answer is still held at the gate, so the
    // forced call finds a running fetch that is 0 s old and joins it.
    run(subscribe->fetchSubscribeInfoIfNeeded(true));
    EXPECT_EQ(panel->subscribeCalls - before, 1) << "the forced call waits for the running fetch";
    // Half a second keeps the running fetch below the two-second limit when it ends, so the
    // outcome alone decides whether a second fetch follows.
    loop->advance(500);
    if (c.runningFails) gate.completeError(std::make_exception_ptr(AppException(QStringLiteral("net"), QStringLiteral("down"))));
    else gate.complete(SubscribeInfo::empty());
    loop->runUntilIdle();
    EXPECT_EQ(panel->subscribeCalls - before, c.calls);
  }
  // A plain call within 300 s of a success does nothing; a forced one fetches.
  before = panel->subscribeCalls;
  // The last case ended with the forced call's own successful fetch, and that success opened the
  // window which silences this plain call.
  run(subscribe->fetchSubscribeInfoIfNeeded());
  EXPECT_EQ(panel->subscribeCalls, before);
  // After 2.5 s the last fetch is older than two seconds but still far inside the 300 s window. A
  // plain call would do nothing here, so the new fetch can come from the force alone.
  loop->advance(2'500);
  run(subscribe->fetchSubscribeInfoIfNeeded(true));
  EXPECT_EQ(panel->subscribeCalls, before + 1);
  // The force does more than skip the throttle: it is handed on to the panel with the request, and
  // the scripted panel records it.
  EXPECT_TRUE(panel->forcedRefreshes.last());
}

TEST_F(AccountStateTest, CurrencySymbolRefreshIsThrottledKeepsTheSymbolOnEmptyAnswersAndIsBoundedInTime) {
  auto symbol = container->notifier(currencySymbolStateProvider);
  // The yen sign is the value before any answer or restored preference, and clear() comes back to
  // it further down.
  EXPECT_EQ(container->read(currencySymbolProvider), "¥");
  run(symbol->refresh());
  EXPECT_EQ(container->read(currencySymbolStateProvider), "$");
  loop->advance(599'000);
  run(symbol->refresh());
  EXPECT_EQ(panel->withdrawCalls, 1) << "fresh within 600 s";
  panel->withdraw = Json{{"currency_symbol", ""}};
  // Only 599 s have passed since the success, so a plain refresh would still be throttled and the
  // empty answer would never be asked for. The force gets it through.
  run(symbol->refresh(true));
  EXPECT_EQ(panel->withdrawCalls, 2);
  EXPECT_EQ(container->read(currencySymbolStateProvider), "$") << "an empty answer keeps the symbol";

  // A panel that does not answer within 5 s fails the refresh; it is not throttled afterwards.
  loop->advance(600'000);
  // This gate is never completed, so the refresh can end by its own time limit alone. The 600 s
  // added just before put the plain call outside the throttle window.
  panel->withdrawGate.emplace();
  // Earlier warnings are dropped so that the count of 1 below belongs to this one refresh.
  warnings.clear();
  run(symbol->refresh());
  loop->advance(5'000);
  EXPECT_EQ(warnings.filter(QStringLiteral("刷新货币符号失败: ")).size(), 1);
  panel->withdrawGate.reset();
  panel->withdraw = Json{{"currency_symbol", " € "}};
  run(symbol->refresh());
  EXPECT_EQ(container->read(currencySymbolStateProvider), " € ") << "the panel's text as it came";
  panel->withdraw = Json{{"currency_symbol", "€"}};
  // The refresh just before succeeded and opened a new window with no time passed since, so this
  // one has to be forced to reach the panel.
  run(symbol->refresh(true));
  EXPECT_EQ(container->read(currencySymbolStateProvider), "€");

  // The symbol survives a restart through the plain preferences; clearing forgets it.
  restart();
  container->notifier(currencySymbolStateProvider)->restoreFromCache();
  EXPECT_EQ(container->read(currencySymbolStateProvider), "€");
  container->notifier(currencySymbolStateProvider)->clear();
  EXPECT_EQ(container->read(currencySymbolStateProvider), "¥");
  // clear() has already put the default back in memory. Restoring after another restart shows that
  // the stored symbol is gone too; otherwise the euro sign would return here.
  restart();
  container->notifier(currencySymbolStateProvider)->restoreFromCache();
  EXPECT_EQ(container->read(currencySymbolStateProvider), "¥");
}

TEST_F(AccountStateTest, NoticesAreEmptyWhenSignedOutOrEndedAndOtherFailuresAreTheError) {
  struct Case {
    const char* name;
    bool token;
    std::exception_ptr failure;
    // Zero and -1 are different outcomes: 0 is a successful empty list, as for a signed-out user,
    // while -1 selects the branch below that expects the provider to hold an error.
    int notices;  // -1: an error
  } cases[] = {
      {"signed in", true, nullptr, 1},
      {"signed out", false, nullptr, 0},
      {"ended session", true, std::make_exception_ptr(SessionEnded()), 0},
      {"panel failure", true, std::make_exception_ptr(AppException(QStringLiteral("net"), QStringLiteral("down"))), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    // Retries are switched off so that the panel failure is still the provider's settled result
    // when the loop runs idle and the value is read.
    container->setDefaultRetry(sc::noRetry);
    panel->token = c.token;
    panel->noticeFailure = c.failure;
    // The callback does nothing because the value is read directly later. The subscription is kept
    // in a variable so that the provider is listened to until the end of the iteration.
    auto sub = container->listen(clientNoticesProvider, [](const auto&, const auto&) {});
    loop->runUntilIdle();
    const auto value = container->read(clientNoticesProvider);
    if (c.notices < 0) {
      EXPECT_TRUE(value.hasError());
    } else {
      ASSERT_TRUE(value.hasValue());
      EXPECT_EQ(value.valueOrNone()->size(), c.notices);
    }
  }
  // A refresh shows loading with the previous list, then the new one.
  restart();
  auto sub = container->listen(clientNoticesProvider, [](const auto&, const auto&) {});
  loop->runUntilIdle();
  panel->notices = Json::array({Json{{"id", 1}}, Json{{"id", 2}}});
  run(container->notifier(clientNoticesProvider)->refresh());
  EXPECT_EQ(container->read(clientNoticesProvider).valueOrNone()->size(), 2);
  // The list holds two notices at this point. Signing out and refreshing has to replace them with
  // an empty list, so notices of the former account do not stay on show.
  panel->token = false;
  run(container->notifier(clientNoticesProvider)->refresh());
  EXPECT_TRUE(container->read(clientNoticesProvider).valueOrNone()->isEmpty());
}

TEST_F(AccountStateTest, SubscriptionStatusNeedsAPlanAndTime) {
  // The expiry is compared with the real wall clock, not the loop's virtual time. The margin of
  // 3600 s either way is wide enough that the running time of the test cannot turn a case around.
  const qint64 nowSeconds = QDateTime::currentSecsSinceEpoch();
  struct Case {
    const char* name;
    int64_t planId;
    std::optional<int64_t> expiredAt;
    bool active;
    const char* message;
  } cases[] = {
      {"plan, no end", 3, std::nullopt, true, nullptr},
      {"plan, future end", 3, nowSeconds + 3600, true, nullptr},
      {"no plan", 0, nowSeconds + 3600, false, "no plan"},
      {"expired with a plan", 3, nowSeconds - 3600, false, "expired"},
      {"expired without a plan", 0, nowSeconds - 3600, false, "expired"},
  };
  for (const Case& c : cases) {
    SubscribeInfo info = SubscribeInfo::empty();
    info.plan.id = c.planId;
    info.expiredAt = c.expiredAt;
    const SubscriptionStatus s = subscriptionStatusFromInfo(info, QStringLiteral("no plan"), QStringLiteral("expired"));
    EXPECT_EQ(s.active, c.active) << c.name;
    EXPECT_EQ(s.message, c.message ? std::optional<QString>(QString::fromUtf8(c.message)) : std::nullopt) << c.name;
  }
  // No texts are passed in here, unlike above, so the message read back is the one the function
  // supplies by itself for an account without a plan.
  syncSubscriptionStatus(*container, SubscribeInfo::empty());
  EXPECT_EQ(container->read(subscriptionStatusProvider).message,
            std::optional<QString>(QStringLiteral("You currently do not have a valid subscription package, please purchase after use")));
}

TEST_F(AccountStateTest, TicketBadgesFollowTheListTheStatisticsAndTheResets) {
  auto ticket = [](int64_t status, int64_t replyStatus) {
    Ticket t;
    t.status = status;
    t.replyStatus = replyStatus;
    return t;
  };
  // The panel client's shape: reply_status 1 means the support side answered last.
  EXPECT_TRUE(ticketIsUnread(ticket(0, 1)));
  EXPECT_FALSE(ticketIsUnread(ticket(0, 0)));
  EXPECT_FALSE(ticketIsUnread(ticket(1, 1)));
  EXPECT_FALSE(ticketIsUnread(ticket(2, 1)));
  auto badges = container->notifier(ticketUnreadProvider);
  badges->updateFromStat({4});
  // Only the third ticket is open and answered by support, so the unread flag is true. Two tickets
  // have status 0, which gives the 2. The 4 came from the statistics, and a list update leaves it
  // alone.
  badges->update({ticket(0, 0), ticket(1, 1), ticket(0, 1)});
  EXPECT_EQ(container->read(ticketUnreadProvider), (TicketUnread{true, 2, 4}));
  badges->update({ticket(0, 0)});
  EXPECT_EQ(container->read(ticketUnreadProvider), (TicketUnread{false, 1, 4}));
  badges->update({ticket(0, 1)});
  // The list just set would read as unread with one open ticket. Clearing takes back the flag and
  // leaves both counts, whereas reset() below also sets the counts to -1, a value no real count
  // can have.
  badges->clearGlobal();
  EXPECT_EQ(container->read(ticketUnreadProvider), (TicketUnread{false, 1, 4}));
  badges->reset();
  EXPECT_EQ(container->read(ticketUnreadProvider), (TicketUnread{false, -1, -1}));
}

TEST_F(AccountStateTest, EveryRefreshSignalIsAChangeEvenOfTheSameKind) {
  QList<PanelRefresh> seen;
  auto sub = container->listen(panelRefreshSignalProvider, [&](const auto&, const PanelRefresh& next) { seen << next; });
  auto signal = container->notifier(panelRefreshSignalProvider);
  signal->notifyPaymentSuccess();
  signal->notifyPaymentSuccess();
  // The running number is shared by the kinds: the two payments take 1 and 2 and the restored
  // network takes 3. Without the number the second payment would equal the first, and a listener
  // could not see it as a change.
  signal->notifyNetworkRestored();
  ASSERT_EQ(seen.size(), 3);
  EXPECT_EQ(seen[0], (PanelRefresh{PanelRefreshKind::payment, 1}));
  EXPECT_EQ(seen[1], (PanelRefresh{PanelRefreshKind::payment, 2}));
  EXPECT_EQ(seen[2], (PanelRefresh{PanelRefreshKind::networkRestored, 3}));
}

TEST_F(AccountStateTest, WithoutAnAccountClientNothingIsFetched) {
  // This bare container takes the place of the fixture's and has no overrides, so no account
  // client is provided. The scripted panel lives on outside it, and its counters can still show
  // that nobody called it.
  container = std::make_unique<sc::Container>();
  run(container->notifier(userInfoStateProvider)->fetchUserInfoIfNeeded());
  // Forced, as is the symbol refresh below, so that a throttle cannot be the reason why nothing is
  // fetched.
  run(container->notifier(subscribeInfoStateProvider)->fetchSubscribeInfoIfNeeded(true));
  run(container->notifier(currencySymbolStateProvider)->refresh(true));
  EXPECT_FALSE(container->read(userInfoStateProvider).has_value());
  EXPECT_EQ(container->read(currencySymbolStateProvider), "¥");
  EXPECT_EQ(panel->userCalls + panel->subscribeCalls + panel->withdrawCalls, 0);
}
