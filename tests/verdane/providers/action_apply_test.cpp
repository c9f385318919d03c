// The profile apply over the real database and a scripted core: the MD5 skip, forcing, one
// initialisation and retry on "not initialized", and the core's own words for a rejection.
#include "tests/verdane/core/test_support.h"
#include "platform/runtime/timing.h"
#include "tests/support/log_capture.h"
#include "tests/verdane/providers/action_test_support.h"
#include "tests/verdane/providers/state_db_support.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/providers/setup_inputs.h"
#include "tests/verdane/models/app/files/local_http_server.h"
#include "verdane/models/app/files/http_fetch.h"
#include "verdane/providers/action_providers.h"
#include "verdane/providers/services.h"
#include <QFileInfo>

using namespace ks;

namespace {

class ApplyTest : public kstest::StateDbTest {
 protected:
  void SetUp() override {
    kstest::StateDbTest::SetUp();
    // The path object is shared by the whole process, so profile and provider files are sent to
    // the test's temporary directory before anything asks for a path, and TearDown() takes the
    // override back for the tests that follow.
    storage::appPath().setHomeDirOverride(dir.filePath(QStringLiteral("home")));
    // Id 1 is the id begin() selects as the current profile. Both have to agree, or begin() would
    // wait in vain for a current profile.
    const Profile p = Profile::normal(1, QStringLiteral("p"));
    onDb([p](db::Database& d) { d.profilesDao().put(p); });
    lifecycle.running = true;
    // These answers together let a whole apply succeed. A test changes the outcome by replacing a
    // single one of them, such as config.setup or profile.base.
    core.answer(QStringLiteral("core.initialized"), true);
    core.answer(QStringLiteral("provider.list"), Json::array());
    core.answer(QStringLiteral("proxy.list"), kstest::proxyList({{QStringLiteral("Proxy"), {QStringLiteral("a")}}}));
    core.answer(QStringLiteral("config.setup"), nullptr);
    core.answer(QStringLiteral("profile.base"),
                Json::parse(R"({"config":{"mode":"rule"},
                  "digest":"d1","match-rules":["MATCH,Proxy"],"proxies":1,"proxy-groups":1,"rules":1})"));
  }
  void TearDown() override {
    // The subscriptions are released before the base class tears its part down, so none of them is
    // left listening while that happens.
    keep.clear();
    kstest::StateDbTest::TearDown();
    storage::appPath().setHomeDirOverride({});
  }
  // Call this through ASSERT_NO_FATAL_FAILURE. The assertion at its end merely returns from this
  // function, and the test would otherwise carry on without a current profile. Overrides passed in
  // are added after the common ones.
  void begin(std::vector<sc::Override> more = {}) {
    std::vector<sc::Override> o{sc::overrideWithValue(core::coreHandlerProvider, &controller),
           sc::overrideWithValue(globalStateProvider, &global), sc::overrideWithValue(initProvider, true),
           sc::overrideWithValue(coreLifecycleControlProvider, static_cast<CoreLifecycleControl*>(&lifecycle)),
           sc::overrideWithValue(currentProfileIdProvider, std::optional<int64_t>(1))};
    for (auto& m : more) o.push_back(std::move(m));
    start(std::move(o));
    global.setContainer(container.get());
    global.setPackageInfo({QStringLiteral("Kestrova"), QStringLiteral("kestrova"), QStringLiteral("1.0.0"), QStringLiteral("1")});
    keep.push_back(container->listen(profilesProvider, [](const auto&, const auto&) {}));
    keep.push_back(container->listen(currentProfileIdProvider, [](const auto&, const auto&) {}));
    keep.push_back(container->listen(patchClashConfigProvider, [](const auto&, const auto&) {}));
    // The stored profiles reach the container asynchronously. Waiting until the current profile
    // resolves keeps an apply from running before its input is there.
    ASSERT_TRUE(kstest::pumpUntil([&] { return container->read(currentProfileProvider).has_value(); }));
  }
  // Blocks until the apply has ended, which is also why the hook may write through the caller's
  // pointer. The hook is installed only when a pointer is given, so the other tests run without
  // one.
  bool apply(bool force, bool* followed = nullptr) {
    ApplyOptions o;
    o.force = force;
    if (followed)
      o.preloadInvoke = [followed]() -> QCoro::Task<void> {
        *followed = true;
        co_return;
      };
    return kstest::syncWait(container->notifier(setupActionProvider)->applyProfile(std::move(o)));
  }

  kstest::ScriptedCore core;
  kstest::CountingLifecycle lifecycle;
  // The controller keeps working with the scripted core, so core has to be declared above it:
  // members are built in this order and destroyed in reverse. Groups are built on the spot and
  // returned as a finished future, so no worker thread is involved.
  core::CoreController controller{
      core, [](ComputeGroupsState s) { return QtFuture::makeReadyFuture(build::buildGroups(s)); }};
  GlobalState global;
  std::vector<sc::Subscription> keep;
};

TEST_F(ApplyTest, AnUnchangedProfileIsSentAgainOnlyWhenForced) {
  ASSERT_NO_FATAL_FAILURE(begin());
  EXPECT_TRUE(apply(false));
  EXPECT_EQ(core.count(QStringLiteral("config.setup")), 1);
  ASSERT_TRUE(global.appliedConfigMd5.has_value());
  // The 1 is the "proxy-groups" figure from the scripted profile.base answer, so the counts are
  // those the core reported for the base.
  EXPECT_EQ(global.appliedConfigCounts->groups, 1);
  // The base is read by the core itself: nothing is written.
  EXPECT_FALSE(QFile::exists(storage::appPath().configFilePath()));
  // calls and arguments run in parallel, so the position of the last config.setup in one is the
  // position of what was sent with it in the other.
  const Json sent = core.arguments[core.calls.lastIndexOf(QStringLiteral("config.setup"))];
  EXPECT_EQ(sent["base"]["path"], storage::appPath().getProfilePath(QStringLiteral("1")).toStdString());

  bool followed = false;
  // Nothing has changed since the first apply, so the setup count stays at 1. A skipped send is
  // still a success: the result is true and the follow-up hook runs as it would after a real one.
  EXPECT_TRUE(apply(false, &followed));
  EXPECT_TRUE(followed);
  EXPECT_EQ(core.count(QStringLiteral("config.setup")), 1);
  EXPECT_TRUE(kstest::syncWait(container->notifier(setupActionProvider)->inputsApplied()));

  // The inputs are still the same, so the force alone explains the second setup.
  EXPECT_TRUE(apply(true));
  EXPECT_EQ(core.count(QStringLiteral("config.setup")), 2);
  EXPECT_TRUE(dialogs.banners.isEmpty()) << dialogs.banners.join("; ").toStdString();
}

TEST_F(ApplyTest, NotInitializedLeadsToOneInitialisationAndOneRetry) {
  struct Case {
    const char* name;
    int refusals;
    bool ok;
    int setups;
  };
  for (const Case& c : {Case{"once", 1, true, 2}, Case{"twice", 2, false, 2}}) {
    SCOPED_TRACE(c.name);
    // The handler is stored in the scripted core and can outlive this iteration, so the counter is
    // shared and the case is copied into it instead of being referenced.
    auto refused = std::make_shared<int>(0);
    core.calls.clear();
    dialogs.banners.clear();
    core.answers[QStringLiteral("config.setup")] = [refused, c](const Json&) -> Json {
      // With one refusal the first setup is refused (0 < 1) and the retry passes (1 < 1 is false).
      // With two, both are refused. The total is 2 setups either way, because no third attempt is
      // made.
      if ((*refused)++ < c.refusals)
        throw core::CoreMethodException(QStringLiteral("not_initialized"), QStringLiteral("not initialized"));
      return nullptr;
    };
    // The container is started once and carried into the second case, so that case begins with the
    // MD5 the first one recorded. The last check of the loop therefore also proves that a failed
    // apply forgets an earlier MD5.
    if (!container) {
      ASSERT_NO_FATAL_FAILURE(begin());
    }
    EXPECT_EQ(apply(true), c.ok);
    EXPECT_EQ(core.count(QStringLiteral("config.setup")), c.setups);
    EXPECT_GE(core.count(QStringLiteral("core.initialized")), 2);  // the ensure, then the init step
    EXPECT_EQ(dialogs.banners.isEmpty(), c.ok);
    EXPECT_EQ(global.appliedConfigMd5.has_value(), c.ok);
  }
}

TEST_F(ApplyTest, ARejectedConfigurationShowsTheCoresWordsAndCountsNothing) {
  core.fail(QStringLiteral("config.setup"), QStringLiteral("config_rejected"), QStringLiteral("proxy a: bad cipher"));
  ASSERT_NO_FATAL_FAILURE(begin());
  EXPECT_FALSE(apply(true));
  EXPECT_EQ(dialogs.banners, QStringList{QStringLiteral("proxy a: bad cipher")});
  ASSERT_TRUE(global.appliedConfigCounts.has_value());
  // The counts are present but zeroed, which differs from never having applied anything. The MD5
  // is absent, so no later apply can take the rejected configuration for one already in force.
  EXPECT_EQ(*global.appliedConfigCounts, AppliedConfigCounts{});
  EXPECT_FALSE(global.appliedConfigMd5.has_value());
  EXPECT_GE(core.count(QStringLiteral("proxy.list")), 1);  // groups refreshed all the same
}

TEST_F(ApplyTest, AMissingCurrentProfileFallsBackToTheFirstStoredOne) {
  ASSERT_NO_FATAL_FAILURE(begin());
  // Only profile 1 is stored, so 42 points at nothing. The apply has to notice this itself, write
  // the corrected id back to the provider and still send the configuration once.
  container->notifier(currentProfileIdProvider)->setValue(42);
  EXPECT_TRUE(apply(true));
  EXPECT_EQ(container->read(currentProfileIdProvider), std::optional<int64_t>(1));
  EXPECT_EQ(core.count(QStringLiteral("config.setup")), 1);
}

// A helper installed for TUN just now hands the apply to a core restart: the apply went through
// only when that restart was not superseded by another start.
struct HandoffCase {
  // Also used as the suffix of the test's name, so it may hold only letters, digits and
  // underscores, with no spaces.
  const char* name;
  core::CoreLifecycleOutcome outcome;
  bool ok;
  int setups;  // the restart's own pass applies the profile; a superseded one applies nothing
};

class HandoffTest : public ApplyTest, public ::testing::WithParamInterface<HandoffCase> {};

TEST_P(HandoffTest, AnApplyHandedToACoreRestartSucceedsOnlyWhenTheRestartWentThrough) {
  struct Installed : TunAuthorizer {
    QCoro::Task<AuthorizeCode> authorizeCore() override { co_return AuthorizeCode::success; }
  } installed;
  lifecycle.restartOutcome = GetParam().outcome;
  ASSERT_NO_FATAL_FAILURE(begin({sc::overrideWithValue(tunAuthorizerProvider, static_cast<TunAuthorizer*>(&installed))}));
  // Turning TUN on is what makes the apply ask the authorizer. Its success answer then leads to
  // the core restart that the case is about.
  container->notifier(patchClashConfigProvider)->update([](PatchClashConfig p) {
    p.tun.enable = true;
    return p;
  });
  EXPECT_EQ(apply(true), GetParam().ok);
  EXPECT_EQ(lifecycle.restarts, 1);
  EXPECT_EQ(core.count(QStringLiteral("config.setup")), GetParam().setups);
  // This holds for the superseded restart too: the authorization succeeded whatever became of the
  // restart, so it is recorded separately from the result of the apply.
  EXPECT_EQ(container->read(authorizedTunEnableProvider), TunAuthorizationState::authorized);
}

INSTANTIATE_TEST_SUITE_P(Restarts, HandoffTest,
                         ::testing::Values(HandoffCase{"restarted", core::CoreLifecycleOutcome::applied, true, 1},
                                           HandoffCase{"superseded", core::CoreLifecycleOutcome::superseded, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A subscription whose file is not written yet fails in the log only, whoever asked for the
// apply: start-up's restore, a re-apply after a change, or the user.
TEST_F(ApplyTest, AnUnreadySubscriptionStaysInTheLog) {
  core.fail(QStringLiteral("profile.base"), QStringLiteral("core_error"), QStringLiteral("Profile file not found"));
  ASSERT_NO_FATAL_FAILURE(begin());
  // The capture begins after the start-up, so the counts of 2 and 3 below cover just the applies
  // made from here on.
  kstest::LogCapture log;
  kstest::syncWait(container->notifier(setupActionProvider)->initStatus());
  EXPECT_EQ(core.count(QStringLiteral("profile.base")), 1);
  container->notifier(setupActionProvider)->applyProfileDebounce(true);
  // Flushing runs the waiting apply now instead of after the debounce delay. It still finishes
  // asynchronously, so the next line waits for its call to reach the core.
  rt::debouncer().flush(FunctionTag::applyProfile);
  EXPECT_TRUE(kstest::pumpUntil([&] { return core.count(QStringLiteral("profile.base")) == 2; }));
  // The count reaches 2 when the core is asked, before its failure has been dealt with. Pumping a
  // little longer gives a wrongly shown banner the time to appear before the check.
  kstest::pump(50);
  EXPECT_TRUE(dialogs.banners.isEmpty()) << dialogs.banners.join("; ").toStdString();
  EXPECT_EQ(log.count(QStringLiteral("Profile file not found")), 2);

  EXPECT_FALSE(apply(true));
  EXPECT_TRUE(dialogs.banners.isEmpty()) << dialogs.banners.join("; ").toStdString();
  EXPECT_EQ(log.count(QStringLiteral("Profile file not found")), 3);
}

// Every rule provider the custom profile uses goes through the providers action before the
// build: a file that is missing is downloaded and compiled, and the behaviour the core found
// replaces the stale stored one.
TEST_F(ApplyTest, AReferencedRuleProviderWithoutItsFileIsFetchedAndCorrectedBeforeTheSetup) {
  files::test::LocalHttpServer server;
  files::NetworkHttpClient client{std::chrono::seconds(10)};
  server.push({200, {}, "payload:\n  - DOMAIN-SUFFIX,ads.example\n"});
  ClashProvider ads;
  // The label is what ties the pieces together: the rule below names "ads", and that is how the
  // apply finds this provider and sees that it is in use.
  ads.id = 30;
  ads.label = QStringLiteral("ads");
  ads.url = server.url(QStringLiteral("/ads.yaml"));
  ads.behavior = RuleProviderBehavior::domain;  // stale: the core finds classical rules
  onDb([ads](db::Database& d) {
    // Stored under the same id 1 as the normal profile from SetUp(), so the current profile
    // becomes a custom one without changing the selection. The rule is put under the same profile
    // id.
    d.profilesDao().put(Profile::custom(1, QStringLiteral("p")));
    d.clashProvidersDao().put(ads);
    d.rulesDao().putRule(Rule::parse(QStringLiteral("RULE-SET,ads,DIRECT"), 7), int64_t(1));
  });
  core.answers[QStringLiteral("ruleSet.compile")] = [](const Json&) {
    return Json{{"behavior", "classical"}, {"format", "yaml"}};
  };
  global.subscriptionUserAgent = [](const QString&) { return QStringLiteral("kestrova-test"); };
  // A custom profile is sent as its full text, which is written enciphered.
  storage::setCipherSecrets(storage::CipherSecrets::fromBaseSecret(QByteArray(32, '\x3c'), QStringLiteral("disk-label1"),
                                                                   QStringLiteral("xor-label1")));
  ASSERT_NO_FATAL_FAILURE(begin({sc::overrideWithValue(httpClientProvider, static_cast<files::HttpClient*>(&client))}));
  EXPECT_TRUE(apply(true));
  EXPECT_EQ(server.requests().size(), 1);
  EXPECT_EQ(core.count(QStringLiteral("ruleSet.compile")), 1);
  // The order matters because the setup is built from the provider's behaviour: it must be
  // compiled and corrected first, or the configuration would go out with the stale "domain".
  EXPECT_LT(core.calls.indexOf(QStringLiteral("ruleSet.compile")), core.calls.indexOf(QStringLiteral("config.setup")));
  EXPECT_TRUE(QFileInfo::exists(ClashProvidersAction::sourcePath(ads)));
  // Read back from the database and not from the container, to show that the correction was saved
  // and will not have to be found again on the next run.
  const QList<ClashProvider> stored = onDb([](db::Database& d) { return d.clashProvidersDao().query(); });
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].behavior, RuleProviderBehavior::classical);
  EXPECT_TRUE(dialogs.banners.isEmpty()) << dialogs.banners.join("; ").toStdString();
}

}  // namespace
