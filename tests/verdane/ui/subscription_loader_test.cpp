// The home view's subscription loader over a scripted account, profile store and core, on the
// virtual clock: what each panel answer leaves in the subscription status, the stored profile and
// the banners, the delay test that follows a good load, and what the node selection block shows
// while a start-up run goes on.
#include "verdane/ui/subscription_loader.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "tests/support/log_capture.h"
#include "tests/verdane/views/dashboard/harness.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/state_global.h"
#include "verdane/providers/view_proxies.h"
#include "verdane/views/dashboard/widgets/proxy_selector.h"
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::ui;

namespace {

const QString kLink = QStringLiteral("https://panel.example/api/v1/client/subscribe?token=t1");

class RecordingDialogs final : public AppDialogs {
 public:
  void showBanner(const QString& message, BannerLevel level) override { banners.append({message, level}); }
  void showAlert(const QString&, const QString&) override {}
  QList<std::pair<QString, BannerLevel>> banners;
};

Group groupOf(QString name, QList<Proxy> members) {
  Group g;
  g.hidden = false;  // the core reports the flag of every group
  g.name = std::move(name);
  g.all = std::move(members);
  return g;
}
Proxy proxy(QString name, QString type = QStringLiteral("Shadowsocks")) { return Proxy{std::move(name), std::move(type), {}, {}}; }

SubscribeInfo activeInfo(std::optional<QString> link = kLink) {
  SubscribeInfo info;
  info.plan.id = 1;
  info.expiredAt = QDateTime::currentSecsSinceEpoch() + 86400;
  info.subscribeUrl = std::move(link);
  return info;
}

// Scripted neighbours; every call is counted.
class FakeSync final : public SubscriptionProfileSync {
 public:
  explicit FakeSync(sc::Container*& c) : c_(c) {}
  ~FakeSync() override { journal->append(QStringLiteral("destroyed")); }
  bool signedIn() const override { return signedInFlag; }
  QCoro::Task<> ensureCoreReady() override {
    if (coreError) std::rethrow_exception(coreError);
    co_return;
  }
  QCoro::Task<> ensureSessionReady() override { co_return; }
  QCoro::Task<SubscribeInfo> fetchSubscribeInfo(bool) override {
    ++fetches;
    if (hold) {
      rt::Future<SubscribeInfo> held = hold->future();
      SubscribeInfo info = co_await held;
      co_return info;
    }
    if (fetchError) std::rethrow_exception(fetchError);
    co_return info;
  }
  void storeSubscribeInfo(const SubscribeInfo& i) override {
    ++stores;
    if (storeFails) throw StateError(QStringLiteral("preferences are read-only"));
    c_->notifier(subscribeInfoStateProvider)->setState(i);
  }
  QCoro::Task<> applyCurrentProfile(bool force) override {
    ++applies;
    applyForces << force;
    co_return;
  }
  QCoro::Task<Profile> readSubscriptionProfile() override { co_return stored; }
  QCoro::Task<std::optional<Profile>> fetchProfile(QString link, Profile profile, std::optional<QString> saved) override {
    fetchedLinks << link;
    if (saved) savedLinks << *saved;
    if (downloadHold) {
      rt::Future<void> held = downloadHold->future();
      co_await held;
      journal->append(QStringLiteral("download resumed"));
    }
    if (downloadFails.contains(link)) throw StateError(QStringLiteral("download failed"));
    profile.url = link;
    co_return profile;
  }
  QCoro::Task<> persistAndApply(Profile p) override {
    ++persists;
    journal->append(QStringLiteral("persist"));
    if (applyHold) {
      rt::Future<void> held = applyHold->future();
      co_await held;
    }
    p.lastUpdateDate = QDateTime::currentDateTime();
    stored = p;
    hasUrl = true;
    if (groupsAfterApply) c_->notifier(groupsProvider)->setState(*groupsAfterApply);
    co_return;
  }
  QCoro::Task<> deleteSubscriptionProfile() override {
    ++deletes;
    stored = Profile{};
    hasUrl = false;
    co_return;
  }
  bool hasUrlProfile() override { return hasUrl; }
  QString formatUpdateError(const std::exception_ptr& e) override { return rt::errorText(e); }
  bool isSessionInvalid(const std::exception_ptr& e) override {
    try {
      std::rethrow_exception(e);
    } catch (const AppException& a) {
      return a.code() == QLatin1String("sessionExpired");
    } catch (...) {
      return false;
    }
  }
  QCoro::Task<> endExpiredSession(std::exception_ptr) override {
    ++sessionsEnded;
    if (sessionHold) {
      rt::Future<void> held = sessionHold->future();
      co_await held;
    }
    signedInFlag = false;
  }
  bool remoteSyncPending() override { return false; }
  void clearRemoteSyncPending() override {}
  std::optional<bool> updateSubscribeOnLaunch() override { return std::nullopt; }
  bool declaresPpanel() override { return false; }
  QCoro::Task<> refreshCampusHosts() override { co_return; }
  bool coreSteady() override { return steady; }
  QCoro::Task<> updateGroups() override { co_return; }
  QCoro::Task<bool> delayTest(QList<Proxy> proxies, std::optional<QString>) override {
    QStringList names;
    for (const auto& p : proxies) names << p.name;
    tested << names.join(',');
    co_return delayOk;
  }

  bool signedInFlag = true;
  SubscribeInfo info = activeInfo();
  std::exception_ptr fetchError;
  std::exception_ptr coreError;  // the core's readiness wait fails with it
  std::optional<rt::Completer<SubscribeInfo>> hold;
  std::optional<rt::Completer<void>> applyHold;
  std::optional<rt::Completer<void>> sessionHold;   // the sign-in page not yet shown
  std::optional<rt::Completer<void>> downloadHold;  // a subscription download in flight
  // What happened to this sync, kept past its end.
  std::shared_ptr<QStringList> journal = std::make_shared<QStringList>();
  bool storeFails = false;
  Profile stored;
  bool hasUrl = false;
  QStringList downloadFails;
  std::optional<QList<Group>> groupsAfterApply;
  bool steady = true;
  bool delayOk = true;
  int fetches = 0, stores = 0, applies = 0, persists = 0, deletes = 0, sessionsEnded = 0;
  QList<bool> applyForces;  // of each apply, in order
  QStringList fetchedLinks, savedLinks, tested;

 private:
  sc::Container*& c_;
};

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop = std::make_unique<rt::TestLoop>();
    loadAppLocalizations(AppLocale::fromQLocale(QLocale(QLocale::English)));
    build({groupOf("Proxy", {proxy("a"), proxy("b")})});
  }
  // A new container whose current view shows viewGroups, with a new sync and loader over it.
  void build(QList<Group> viewGroups) {
    loader.reset();
    sync.reset();
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
        sc::overrideWithValue(currentProfileProvider, std::optional<Profile>{}),
        sc::overrideWithValue(currentGroupsStateProvider, GroupsState{std::move(viewGroups)})});
    c = container.get();
    sync = std::make_unique<FakeSync>(c);
    SubscriptionLoadingHooks hooks;
    hooks.isMounted = [this] { return mounted; };
    hooks.onLoadingChanged = [this](bool on) { overlay << on; };
    loader = std::make_unique<HomeSubscriptionLoader>(*container, *sync, hooks);
  }
  void TearDown() override {
    loader.reset();
    sync.reset();
    container.reset();
    loop->runUntilIdle();
    loop.reset();
  }
  void signal(PanelRefreshKind kind) {
    auto n = container->notifier(panelRefreshSignalProvider);
    switch (kind) {
      case PanelRefreshKind::login: n->notifyLoginSuccess(); break;
      case PanelRefreshKind::startup: n->notifyStartupSessionReady(); break;
      case PanelRefreshKind::payment: n->notifyPaymentSuccess(); break;
      case PanelRefreshKind::networkRestored: n->notifyNetworkRestored(); break;
      case PanelRefreshKind::manual: n->notifyManualRefresh(); break;
    }
    loader->handlePanelRefresh(container->read(panelRefreshSignalProvider));
    loop->runUntilIdle();
  }
  void storedProfile(QString url) {
    sync->stored.id = Profile::kPanelSubscriptionId;
    sync->stored.type = ProfileType::url;
    sync->stored.url = std::move(url);
    sync->stored.lastUpdateDate = QDateTime::currentDateTime();
    sync->hasUrl = true;
  }
  void withGroups() { container->notifier(groupsProvider)->setState({groupOf("Proxy", {proxy("a")})}); }
  SubscriptionStatus status() { return container->read(subscriptionStatusProvider); }
  const AppLocalizations& l10n() { return currentAppLocalizations(); }

  std::unique_ptr<rt::TestLoop> loop;
  RecordingDialogs dialogs;
  std::unique_ptr<sc::Container> container;
  sc::Container* c = nullptr;
  std::unique_ptr<FakeSync> sync;
  std::unique_ptr<HomeSubscriptionLoader> loader;
  bool mounted = true;
  QList<bool> overlay;
};

}  // namespace

TEST(SubscriptionDownloadRule, DecidesByForceSignalStoredProfileAndAge) {
  const QDateTime now = QDateTime::currentDateTime();
  const auto day = std::chrono::seconds(86400);
  struct Case {
    const char* name;
    bool force, pending;
    PanelRefreshKind kind;
    int64_t tick;
    QString url;
    bool groupsEmpty;
    std::optional<QDateTime> last;
    bool autoUpdate;
    std::chrono::seconds interval;
    bool want;
  };
  const QString u = kLink;
  const Case cases[] = {
      {"forced", true, false, PanelRefreshKind::startup, 3, u, false, now, true, day, true},
      {"remote sync pending", false, true, PanelRefreshKind::startup, 3, u, false, now, true, day, true},
      {"login initial", false, false, PanelRefreshKind::login, 0, u, false, now, true, day, false},
      {"login raised", false, false, PanelRefreshKind::login, 1, u, false, now, true, day, true},
      {"payment", false, false, PanelRefreshKind::payment, 2, u, false, now, true, day, true},
      {"network restored", false, false, PanelRefreshKind::networkRestored, 2, u, false, now, true, day, true},
      {"no stored link", false, false, PanelRefreshKind::startup, 2, "  ", false, now, true, day, true},
      {"no groups", false, false, PanelRefreshKind::startup, 2, u, true, now, true, day, true},
      {"never updated", false, false, PanelRefreshKind::startup, 2, u, false, std::nullopt, true, day, true},
      {"fresh", false, false, PanelRefreshKind::startup, 2, u, false, now.addSecs(-3600), true, day, false},
      {"due", false, false, PanelRefreshKind::startup, 2, u, false, now.addSecs(-86400), true, day, true},
      {"interval zero", false, false, PanelRefreshKind::startup, 2, u, false, now, true, std::chrono::seconds(0), true},
      {"auto-update off", false, false, PanelRefreshKind::startup, 2, u, false, now.addSecs(-900000), false, day, false},
  };
  for (const Case& k : cases)
    EXPECT_EQ(shouldDownloadSubscriptionNodes(k.force, k.pending, k.kind, k.tick, k.url, k.groupsEmpty, k.last,
                                              k.autoUpdate, k.interval, now),
              k.want)
        << k.name;
}

TEST_F(LoaderTest, ALoginDownloadsIntoTheReservedProfileAndTheInitialSignalStartsNothing) {
  loader->handlePanelRefresh(PanelRefresh{PanelRefreshKind::login, 0});
  loop->runUntilIdle();
  EXPECT_EQ(sync->fetches, 0);

  sync->groupsAfterApply = QList<Group>{groupOf("Proxy", {proxy("a")})};
  signal(PanelRefreshKind::login);
  EXPECT_EQ(sync->persists, 1);
  EXPECT_EQ(sync->stored.url, kLink);
  EXPECT_EQ(sync->stored.id, Profile::kPanelSubscriptionId);
  EXPECT_TRUE(status().active);
  EXPECT_FALSE(status().message);
  ASSERT_FALSE(overlay.isEmpty());
  EXPECT_TRUE(overlay.first());  // nothing to show yet
  EXPECT_FALSE(overlay.last());
  // A later check that is not forced does nothing.
  auto again = loader->load(false);
  loop->runUntilIdle();
  EXPECT_TRUE(again.isDone());
  EXPECT_EQ(sync->fetches, 1);
}

TEST_F(LoaderTest, TwoForcedRequestsDuringARunGiveExactlyOneMoreRun) {
  storedProfile(kLink);
  withGroups();
  sync->hold.emplace();
  signal(PanelRefreshKind::manual);
  ASSERT_TRUE(loader->running());
  signal(PanelRefreshKind::payment);
  signal(PanelRefreshKind::payment);
  rt::Completer<SubscribeInfo> first = *sync->hold;
  sync->hold.reset();
  first.complete(activeInfo());
  loop->runUntilIdle();
  EXPECT_EQ(sync->fetches, 2);
  EXPECT_FALSE(loader->running());
}

// The information could not be stored: that is this run's failure. The plan is not taken for
// inactive, so the subscription profile stays.
TEST_F(LoaderTest, FailingToStoreTheInformationIsAFailureAndKeepsTheProfile) {
  storedProfile(kLink);
  sync->storeFails = true;
  signal(PanelRefreshKind::manual);
  EXPECT_EQ(sync->deletes, 0);
  EXPECT_TRUE(sync->hasUrl);
  ASSERT_TRUE(status().message);
  EXPECT_TRUE(status().message->startsWith(l10n().updateProfileFailed(QString()))) << status().message->toStdString();
  ASSERT_EQ(dialogs.banners.size(), 1);
  EXPECT_EQ(dialogs.banners[0].second, BannerLevel::error);
}

// Only a subscription profile that has a URL is deleted; a URL of blanks is still one.
TEST_F(LoaderTest, AnExpiredPlanDeletesTheSubscriptionProfileThatHasAUrl) {
  struct Case {
    QString url;
    int deletes;
  };
  for (const Case& k : {Case{kLink, 1}, Case{"  ", 1}, Case{"", 0}}) {
    build({groupOf("Proxy", {proxy("a")})});
    storedProfile(k.url);
    sync->info.expiredAt = QDateTime::currentSecsSinceEpoch() - 10;
    signal(PanelRefreshKind::payment);
    EXPECT_EQ(sync->deletes, k.deletes) << '"' << k.url.toStdString() << '"';
    EXPECT_FALSE(status().active);
    EXPECT_EQ(status().message, l10n().planExpired());
  }
}

// Only a stored profile without any URL is made anew; one whose URL is blanks is downloaded
// into, so what else it holds stays.
TEST_F(LoaderTest, AStoredProfileWithABlankLinkIsDownloadedIntoNotMadeAnew) {
  storedProfile("  ");
  sync->stored.label = "Mine";
  signal(PanelRefreshKind::manual);
  EXPECT_EQ(sync->persists, 1);
  EXPECT_EQ(sync->fetchedLinks, QStringList{kLink});
  EXPECT_EQ(sync->stored.url, kLink);
  EXPECT_EQ(sync->stored.label, "Mine");
}

// The panel cannot be reached: the stored link brings the nodes, the active flag of the cache
// stays, and a manual refresh ends with the warning banner.
TEST_F(LoaderTest, AnUnreachablePanelUsesTheStoredLinkAndKeepsTheActiveFlag) {
  storedProfile(kLink);
  withGroups();
  container->notifier(subscriptionStatusProvider)->setState(SubscriptionStatus{true, std::nullopt});
  sync->fetchError = std::make_exception_ptr(AppException(QStringLiteral("network"), QStringLiteral("connection refused")));
  signal(PanelRefreshKind::manual);
  EXPECT_EQ(sync->fetchedLinks, QStringList{kLink});
  EXPECT_EQ(sync->persists, 1);
  EXPECT_TRUE(status().active);
  EXPECT_EQ(sync->sessionsEnded, 0);
  ASSERT_EQ(dialogs.banners.size(), 1);
  EXPECT_EQ(dialogs.banners[0], std::make_pair(l10n().localProfileUpdateSuccessNetworkFailed(), BannerLevel::warning));
}

// The first download into the reserved profile fails: the stored profile is applied again
// without forcing, and the failure is reported.
TEST_F(LoaderTest, AFailedFirstDownloadAppliesTheStoredProfileWithoutForcing) {
  storedProfile(QString());
  withGroups();
  sync->downloadFails << kLink;
  signal(PanelRefreshKind::manual);
  EXPECT_EQ(sync->fetchedLinks, QStringList{kLink});
  EXPECT_EQ(sync->persists, 0);
  ASSERT_FALSE(sync->applyForces.isEmpty());
  EXPECT_FALSE(sync->applyForces.back());
}

// Right after a sign-in the stored link is not used: it may belong to the previous account.
TEST_F(LoaderTest, AnUnreachablePanelRightAfterALoginDoesNotFallBack) {
  storedProfile(kLink);
  sync->fetchError = std::make_exception_ptr(AppException(QStringLiteral("network"), QStringLiteral("connection refused")));
  signal(PanelRefreshKind::login);
  EXPECT_TRUE(sync->fetchedLinks.isEmpty());
  EXPECT_EQ(status().message, l10n().cannotGetConfigError());
}

// The panel refused the session: the loader waits until the session is reset and the sign-in page
// asked for, and its run ends there; the stored link is not tried for the account that is gone.
TEST_F(LoaderTest, AnEndedSessionIsAwaitedAndEndsTheRun) {
  storedProfile(kLink);
  sync->sessionHold.emplace();
  sync->fetchError = std::make_exception_ptr(AppException(QStringLiteral("sessionExpired"), QStringLiteral("HTTP 401")));
  signal(PanelRefreshKind::manual);
  EXPECT_EQ(sync->sessionsEnded, 1);
  EXPECT_TRUE(loader->running()) << "the reset is awaited";
  const int applies = sync->applies;
  sync->sessionHold->complete();
  loop->runUntilIdle();
  EXPECT_FALSE(loader->running());
  EXPECT_TRUE(sync->fetchedLinks.isEmpty());
  EXPECT_EQ(sync->persists, 0);
  EXPECT_EQ(sync->applies, applies);
  EXPECT_FALSE(status().active);
}

// A download still in flight when the home view goes (unmounted, disposed, or its loader with its
// sync destroyed): nothing is stored or applied when it returns, and an owned sync lives until its
// step has returned.
TEST_F(LoaderTest, ADownloadThatReturnsAfterTheHomeViewWentWritesNothing) {
  enum class Gone { unmounted, disposed, destroyed };
  for (Gone gone : {Gone::unmounted, Gone::disposed, Gone::destroyed}) {
    build({});
    mounted = true;
    FakeSync* fake = sync.get();
    std::unique_ptr<SubscriptionLoading> owning;
    if (gone == Gone::destroyed) {
      loader.reset();
      std::unique_ptr<SubscriptionProfileSync> own = std::move(sync);
      SubscriptionLoadingHooks hooks;
      hooks.isMounted = [this] { return mounted; };
      owning = panelSubscriptionLoading([&own](sc::Container&) { return std::move(own); })(*container, hooks);
      ASSERT_TRUE(owning);
    }
    const std::shared_ptr<QStringList> journal = fake->journal;
    fake->downloadHold.emplace();
    rt::Completer<void> download = *fake->downloadHold;
    container->notifier(panelRefreshSignalProvider)->notifyLoginSuccess();
    const PanelRefresh login = container->read(panelRefreshSignalProvider);
    if (owning) owning->handlePanelRefresh(login);
    else loader->handlePanelRefresh(login);
    loop->runUntilIdle();
    ASSERT_EQ(fake->fetchedLinks, QStringList{kLink}) << int(gone);
    switch (gone) {
      case Gone::unmounted: mounted = false; break;
      case Gone::disposed: loader->dispose(); break;
      case Gone::destroyed: owning.reset(); break;
    }
    download.complete();
    loop->runUntilIdle();
    EXPECT_FALSE(journal->contains(QStringLiteral("persist"))) << int(gone);
    if (gone == Gone::destroyed)
      EXPECT_EQ(*journal, (QStringList{"download resumed", "destroyed"}));
    else
      EXPECT_FALSE(container->read(subscriptionStatusProvider).message) << int(gone);
  }
}

TEST_F(LoaderTest, OnlyThePanelsSessionFailureEndsTheSession) {
  storedProfile(kLink);
  withGroups();
  struct Case {
    const char* name;
    const char* code;
    int ended;
  };
  for (const Case& k : {Case{"gateway 403", "http", 0}, Case{"panel refused the session", "sessionExpired", 1}}) {
    sync->sessionsEnded = 0;
    sync->signedInFlag = true;
    sync->fetchError = std::make_exception_ptr(AppException(QString::fromLatin1(k.code), QStringLiteral("HTTP 403")));
    signal(PanelRefreshKind::manual);
    EXPECT_EQ(sync->sessionsEnded, k.ended) << k.name;
  }
}

// Subscription links over http are downloaded like https ones, to any host; a link of another
// kind is a failed download that asks nothing of the network.
TEST_F(LoaderTest, HttpAndHttpsLinksDownloadAndOtherKindsFail) {
  struct Case {
    QString link;
    bool downloads;
  };
  for (const Case& k : {Case{"http://panel.example/sub?token=t", true}, Case{"HTTP://panel.example/sub", true},
                        Case{"https://panel.example/sub?token=t", true}, Case{"http://127.0.0.1:8080/sub?token=t", true},
                        Case{"ftp://panel.example/sub", false}, Case{"file:///etc/passwd", false},
                        Case{"panel.example/sub", false}}) {
    sync->fetchedLinks.clear();
    sync->stored = Profile{};
    sync->hasUrl = false;
    sync->info = activeInfo(k.link);
    signal(PanelRefreshKind::payment);
    EXPECT_EQ(!sync->fetchedLinks.isEmpty(), k.downloads) << k.link.toStdString();
    if (!k.downloads) {
      ASSERT_TRUE(status().message) << k.link.toStdString();
      EXPECT_TRUE(status().message->contains(l10n().subscribeLinkNotWeb())) << status().message->toStdString();
    }
  }
}

// A run held past its bound is given up: the failure shows, and when the held reply arrives later
// the abandoned run stores and downloads nothing.
TEST_F(LoaderTest, ARunAbandonedAtItsBoundWritesNothingMore) {
  storedProfile(kLink);
  sync->hold.emplace();
  signal(PanelRefreshKind::manual);
  ASSERT_TRUE(loader->running());
  loop->advance(kLoaderRunBoundMs + 10);
  EXPECT_FALSE(loader->running());
  ASSERT_TRUE(status().message);
  EXPECT_TRUE(status().message->startsWith(l10n().updateProfileFailed(QString())));
  ASSERT_EQ(dialogs.banners.size(), 1);
  const SubscriptionStatus after = status();
  rt::Completer<SubscribeInfo> held = *sync->hold;
  sync->hold.reset();
  held.complete(activeInfo(QStringLiteral("https://other.example/sub?token=t2")));
  loop->runUntilIdle();
  EXPECT_EQ(sync->stores, 0);
  EXPECT_EQ(sync->persists, 0);
  EXPECT_TRUE(sync->fetchedLinks.isEmpty());
  EXPECT_EQ(status(), after);
}

// A run that overruns its bound or fails logs the error, a line break and the stack at level error.
TEST_F(LoaderTest, ARunThatOverrunsOrFailsLogsItsErrorAndStack) {
  struct Case {
    const char* name;
    bool overrun;
    const char* head;
  };
  const Case cases[] = {
      {"overrun", true, "[订阅更新] 静默加载超时: timed out\n"},
      {"core wait failed", false, "[订阅更新] 检查订阅状态失败: the core did not start\n"},
  };
  for (const Case& k : cases) {
    build({groupOf("Proxy", {proxy("a")})});
    kstest::LogCapture log{LogLevel::error};
    storedProfile(kLink);
    if (k.overrun) sync->hold.emplace();
    else sync->coreError = std::make_exception_ptr(StateError(QStringLiteral("the core did not start")));
    signal(PanelRefreshKind::manual);
    if (k.overrun) loop->advance(kLoaderRunBoundMs + 10);
    else loop->runUntilIdle();
    EXPECT_FALSE(loader->running()) << k.name;
    const QString head = QString::fromUtf8(k.head);
    int found = 0;
    for (const QString& line : log.lines) {
      const qsizetype at = line.indexOf(QStringLiteral("[订阅更新]"));
      if (at < 0 || !line.mid(at).startsWith(head.left(head.size() - 1))) continue;
      ++found;
      EXPECT_TRUE(kstest::isHeadThenTrace(line.mid(at), head)) << k.name << ": " << line.toStdString();
    }
    EXPECT_EQ(found, 1) << k.name;
    if (sync->hold) {
      rt::Completer<SubscribeInfo> held = *sync->hold;
      sync->hold.reset();
      held.complete(activeInfo());
      loop->runUntilIdle();
    }
  }
}

TEST_F(LoaderTest, TheOverlayNeverOutlivesItsSafetyTimer) {
  sync->hold.emplace();
  signal(PanelRefreshKind::payment);
  ASSERT_EQ(overlay, QList<bool>{true});
  loop->advance(kLoadingSafetyMs);
  ASSERT_GE(overlay.size(), 2);
  EXPECT_FALSE(overlay.last());
}

// ---- the delay test after a load ----

TEST_F(LoaderTest, AGoodLoadDelayTestsThePreferredGroupOnce) {
  sync->groupsAfterApply = QList<Group>{groupOf("Proxy", {proxy("a")})};
  container->notifier(subscriptionStatusProvider)->setState(SubscriptionStatus{true, std::nullopt});
  signal(PanelRefreshKind::login);
  loop->advance(2000);
  EXPECT_EQ(sync->tested, QStringList{"a,b"});
  EXPECT_TRUE(loader->autoDelayDone());
  // Another good load without a clearing signal tests nothing more.
  signal(PanelRefreshKind::networkRestored);
  loop->advance(2000);
  EXPECT_EQ(sync->tested.size(), 1);
}

TEST_F(LoaderTest, WhatIsNotTestedAndAFailingCoreGivesUpAfterThreeAttempts) {
  struct Case {
    const char* name;
    QList<Group> groups;
    bool activeAfterLoad;
    bool steady;
    int attemptsLogged;
  };
  const Case cases[] = {
      {"only built-ins and groups", {groupOf("Proxy", {proxy("DIRECT", "Direct"), proxy("reject", "Reject"), proxy("Auto", "URLTest")})}, true, true, 0},
      {"inactive subscription", {groupOf("Proxy", {proxy("a")})}, false, true, 0},
      {"core never ready", {groupOf("Proxy", {proxy("a")})}, true, false, 3},
  };
  for (const Case& k : cases) {
    kstest::LogCapture log{LogLevel::debug};
    build(k.groups);
    container->notifier(groupsProvider)->setState(k.groups);
    sync->steady = k.steady;
    if (!k.activeAfterLoad) sync->info.plan.id = 0;
    signal(PanelRefreshKind::payment);
    loop->advance(3 * kAutoDelayReadyWaitMs + 3 * kAutoDelayPauseMs);
    EXPECT_TRUE(sync->tested.isEmpty()) << k.name;
    EXPECT_FALSE(loader->autoDelayDone()) << k.name;
    EXPECT_TRUE(loader->delayTestDone().isDone()) << k.name;
    EXPECT_EQ(log.count(QStringLiteral("Core/IPC 未就绪")), k.attemptsLogged) << k.name;
  }
}

// The node selection block beside a loader, frame by frame on the virtual clock, as the home view
// starts it: its text in every frame while the run goes on, and what the overlay was asked for.
struct StartFrames {
  explicit StartFrames(tessel::Brightness b) : t(tk::Size{440, 100}) {
    loadAppLocalizations(AppLocale::fromQLocale(QLocale(QLocale::English)));
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
        sc::overrideWithValue(currentProfileProvider, std::optional<Profile>{}),
        sc::overrideWithValue(profilesProvider, QList<Profile>{})});
    c = container.get();
    sync = std::make_unique<FakeSync>(c);
    SubscriptionLoadingHooks hooks;
    hooks.isMounted = [] { return true; };
    // As the home view: only changes count.
    hooks.onLoadingChanged = [this](bool on) {
      if (overlay.isEmpty() || overlay.last() != on) overlay << on;
    };
    loader = std::make_unique<HomeSubscriptionLoader>(*container, *sync, hooks);
    views::testing::HostOptions o;
    o.brightness = b;
    t.pumpView(views::testing::host(tk::mk<tk::SizedBox>(400, -1, tk::mk<views::ProxySelector>()), c, o));
  }
  ~StartFrames() {
    loader.reset();
    t.loop().runUntilIdle();
  }
  QString shown() {
    for (const QString& text : {QStringLiteral("Invalid subscription"), QStringLiteral("Click to update nodes"),
                                QStringLiteral("Loading…"), QStringLiteral("a")})
      if (t.exists(tk::test::byText(text))) return text;
    return {};
  }
  // Frames of 16 ms for `ms`; the texts they showed, each once in order.
  QStringList frames(int ms) {
    QStringList seen;
    for (int at = 0; at < ms; at += 16) {
      t.pump(tk::ms(16));
      const QString now = shown();
      if (seen.isEmpty() || seen.last() != now) seen << now;
    }
    return seen;
  }
  void signal(PanelRefreshKind kind) {
    auto n = container->notifier(panelRefreshSignalProvider);
    if (kind == PanelRefreshKind::login) n->notifyLoginSuccess();
    else n->notifyStartupSessionReady();
    loader->handlePanelRefresh(container->read(panelRefreshSignalProvider));
  }
  tk::test::Tester t;
  RecordingDialogs dialogs;
  std::unique_ptr<sc::Container> container;
  sc::Container* c = nullptr;
  std::unique_ptr<FakeSync> sync;
  std::unique_ptr<HomeSubscriptionLoader> loader;
  QList<bool> overlay;
};

TEST(LoaderStartFrames, AHealthyStartShowsNoFailureBeforeTheNodesArrive) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    const QString theme = b == tessel::Brightness::dark ? "dark" : "light";
    StartFrames s(b);
    s.sync->hold.emplace();
    s.sync->applyHold.emplace();
    s.sync->groupsAfterApply = QList<Group>{groupOf("Proxy", {proxy("a"), proxy("b")})};
    s.sync->groupsAfterApply->first().now = QStringLiteral("a");
    // A fresh sign-in: the signal is there before the home view's first frame.
    s.signal(PanelRefreshKind::login);
    EXPECT_EQ(s.frames(200), QStringList{"Loading…"});
    views::testing::saveToGallery(s.t.renderToImage(), "loader-start-checking-" + theme);
    // The plan is active, the nodes are still downloading: a ready block asks for an update.
    s.sync->hold->complete(activeInfo());
    EXPECT_EQ(s.frames(200), QStringList{"Click to update nodes"});
    s.sync->applyHold->complete();
    EXPECT_EQ(s.frames(200), QStringList{"a"});
    views::testing::saveToGallery(s.t.renderToImage(), "loader-start-settled-" + theme);
    // Nothing to show until the first download: the overlay, once, gone with the nodes.
    EXPECT_EQ(s.overlay, (QList<bool>{true, false}));
    for (auto& e : s.t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
  }
}

TEST(LoaderStartFrames, ARunThatLearnsNothingEndsOnTheFailureText) {
  // A start without a signal, the panel unreachable and nothing stored to fall back on.
  StartFrames s(tessel::Brightness::light);
  s.sync->hold.emplace();
  s.signal(PanelRefreshKind::startup);
  EXPECT_EQ(s.frames(100), QStringList{"Loading…"});
  s.sync->hold->completeError(std::make_exception_ptr(StateError(QStringLiteral("unreachable"))));
  EXPECT_EQ(s.frames(1500), QStringList{"Invalid subscription"});
  EXPECT_FALSE(s.loader->running());
}


// A sign-in whose first download fails (here a sealed payload that does not open) with no profile
// stored: the node of groups left from a profile that is gone is not shown; the status holds the
// failure and the node selection of the active plan asks for an update of the nodes, in light and
// dark.
TEST(LoaderStartFrames, AFailedFirstDownloadShowsItsFailureNotALeftOverNode) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    const QString theme = b == tessel::Brightness::dark ? "dark" : "light";
    StartFrames s(b);
    QList<Group> left{groupOf("Proxy", {proxy("old-node"), proxy("b")})};
    left.first().now = QStringLiteral("old-node");
    s.container->notifier(groupsProvider)->setState(left);
    s.t.pump(tk::ms(16));
    ASSERT_TRUE(s.t.exists(tk::test::byText("old-node")));
    s.sync->downloadFails << kLink;
    s.signal(PanelRefreshKind::login);
    s.frames(1500);
    EXPECT_FALSE(s.loader->running());
    EXPECT_FALSE(s.t.exists(tk::test::byText("old-node")));
    const QString failure = currentAppLocalizations().updateProfileFailed(QStringLiteral("download failed"));
    EXPECT_EQ(s.container->read(subscriptionStatusProvider).message, std::optional<QString>(failure));
    EXPECT_TRUE(s.t.exists(tk::test::byText(QStringLiteral("Click to update nodes"))));
    EXPECT_TRUE(s.container->read(groupsProvider).isEmpty());
    views::testing::saveToGallery(s.t.renderToImage(), "loader-first-download-failed-" + theme);
    for (auto& e : s.t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
  }
}
