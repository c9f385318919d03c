// The setup action: the run switch and its clock, TUN authorisation, the effective patch
// configuration and the landing-proxy chain.
#include "tests/verdane/providers/action_test_support.h"
#include "tests/support/log_capture.h"
#include "platform/runtime/timing.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_options.h"

using namespace ks;

namespace {

class SetupActionTest : public kstest::ActionTest {
 protected:
  void TearDown() override {
    // The debouncer is reached through a global accessor and not through the container, so an
    // apply still waiting in it could fire after this test's container is gone. It is cancelled
    // before the base class tears down.
    rt::debouncer().cancel(FunctionTag::applyProfile);
    kstest::ActionTest::TearDown();
  }
  // A core whose group list has one group with members.
  void withNodes() {
    // This only prepares the answer. The groups become known once something asks for them, which
    // is why most tests call updateGroups before they start.
    core.answer(QStringLiteral("proxy.list"),
                kstest::proxyList({{QStringLiteral("Proxy"), {QStringLiteral("a"), QStringLiteral("b")}}}));
  }
  // Looked up on each call, so it follows the container when a test builds a new one in a loop.
  std::shared_ptr<SetupAction> setup() { return container->notifier(setupActionProvider); }
  // Adds the finished start-up flag to a test's own overrides. Without it a start by the user is
  // turned down.
  std::vector<sc::Override> initialised(std::vector<sc::Override> more = {}) {
    more.push_back(sc::overrideWithValue(initProvider, true));
    return more;
  }
};

TEST_F(SetupActionTest, UserStartBeforeStartUpFinishedReportsThatItDidNotRun) {
  withNodes();
  // The nodes are ready and only the start-up flag is missing, so the refusal can have no other
  // cause. The core must not hear of the attempt at all.
  start();
  EXPECT_FALSE(run(setup()->setRunning(true)));
  EXPECT_FALSE(container->read(isStartProvider));
  EXPECT_TRUE(core.calls.isEmpty()) << core.calls.join(",").toStdString();
}

TEST_F(SetupActionTest, StartWithoutProxiesAfterOneRefreshRollsBackWithBanner) {
  // A valid answer with no groups in it, which is different from a core that fails to answer.
  core.answer(QStringLiteral("proxy.list"), Json{{"proxies", Json::object()}});
  start((initialised()));
  EXPECT_FALSE(run(setup()->setRunning(true)));
  // No test code asked for the groups, so this one request is the start's own attempt to get them.
  // When it brings nothing, the switch and the clock go back and the listener is never asked to
  // start.
  EXPECT_EQ(core.count(QStringLiteral("proxy.list")), 1);
  EXPECT_FALSE(container->read(isStartProvider));
  EXPECT_FALSE(container->read(runTimeProvider).has_value());
  EXPECT_EQ(dialogs.banners, QStringList{texts().clickToUpdateNodes()});
  EXPECT_EQ(core.count(QStringLiteral("listener.start")), 0);
}

TEST_F(SetupActionTest, QuickStartLeavesListenersAloneInSafeModeAndOnSuspendedNetworks) {
  struct Case {
    const char* name;
    bool safeMode;
    bool suspended;
    int listenerStarts;
  };
  // In all three cases the switch goes on and the call answers true. Only the plain case reaches
  // the core's listener, and only there are running VPN options recorded.
  for (const Case& c : {Case{"plain", false, false, 1}, Case{"safe mode", true, false, 0},
                        Case{"suspended", false, true, 0}}) {
    SCOPED_TRACE(c.name);
    // The fake core serves all rounds, so without this the listener start of the plain case would
    // be counted in the next ones.
    core.calls.clear();
    withNodes();
    start((initialised({sc::overrideWithValue(safeModeProvider, c.safeMode),
                                       sc::overrideWithValue(suspendProvider, c.suspended)})));
    // With groups already loaded the start does not take the path that ends in a banner and a
    // rollback.
    run(container->notifier(proxiesActionProvider)->updateGroups(1));
    EXPECT_TRUE(run(setup()->setRunning(true)));
    EXPECT_TRUE(container->read(isStartProvider));
    EXPECT_EQ(core.count(QStringLiteral("listener.start")), c.listenerStarts);
    EXPECT_EQ(container->read(runningVpnOptionsProvider).has_value(), c.listenerStarts == 1);
    // Has to come before the reset, or the delayed apply would outlive its container and reach
    // into the next round.
    rt::debouncer().cancel(FunctionTag::applyProfile);
    container.reset();
    settle();
  }
}

TEST_F(SetupActionTest, StopWhileTheCoreDoesNotAnswerStopsLocallyAndReportsTheError) {
  withNodes();
  start((initialised()));
  run(container->notifier(proxiesActionProvider)->updateGroups(1));
  ASSERT_TRUE(run(setup()->setRunning(true)));
  ASSERT_TRUE(container->read(runningVpnOptionsProvider).has_value());
  // Values other than zero, so that the reset can be seen.
  container->notifier(totalTrafficProvider)->setValue(Traffic{Json(5), Json(7)});
  // A lost connection means there is no core left to keep running. The stop is therefore completed
  // locally, with traffic and VPN options cleared, and the caller still gets the exception.
  core.fail(QStringLiteral("listener.stop"), core::codes::transportDisconnected, QStringLiteral("gone"));
  EXPECT_THROW(run(setup()->setRunning(false)), core::CoreMethodException);
  EXPECT_FALSE(container->read(isStartProvider));
  EXPECT_EQ(core.count(QStringLiteral("traffic.reset")), 1);
  EXPECT_EQ(container->read(totalTrafficProvider).upValue(), 0);
  EXPECT_FALSE(container->read(runningVpnOptionsProvider).has_value());
}

TEST_F(SetupActionTest, StopRefusedByTheCoreRollsBackToRunning) {
  withNodes();
  start((initialised()));
  run(container->notifier(proxiesActionProvider)->updateGroups(1));
  ASSERT_TRUE(run(setup()->setRunning(true)));
  // Here the core answers and refuses, so its listeners must be taken as still running. The switch
  // returns to on and the traffic totals are left alone, unlike after a lost connection.
  core.fail(QStringLiteral("listener.stop"), QStringLiteral("listener_failed"), QStringLiteral("busy"));
  EXPECT_THROW(run(setup()->setRunning(false)), core::CoreMethodException);
  EXPECT_TRUE(container->read(isStartProvider));
  EXPECT_EQ(core.count(QStringLiteral("traffic.reset")), 0);
}

TEST_F(SetupActionTest, OnThenOffAtOnceEndsStoppedAndTheSupersededStartSendsNothing) {
  withNodes();
  start((initialised()));
  run(container->notifier(proxiesActionProvider)->updateGroups(1));
  // Both calls are made before the loop gets to settle, so the stop arrives while the start is
  // still pending.
  rt::Future<bool> on = rt::toFuture(setup()->setRunning(true));
  rt::Future<bool> off = rt::toFuture(setup()->setRunning(false));
  settle();
  // A superseded start also answers true, so the result alone doesn't tell whether a listener was
  // started.
  EXPECT_TRUE(result(on));
  EXPECT_TRUE(result(off));
  EXPECT_FALSE(container->read(isStartProvider));
  EXPECT_EQ(core.count(QStringLiteral("listener.start")), 0);
  // The stop goes to the core even though no start was sent.
  EXPECT_EQ(core.count(QStringLiteral("listener.stop")), 1);
  EXPECT_EQ(core.count(QStringLiteral("traffic.reset")), 1);
}

TEST_F(SetupActionTest, RunClockAdvancesASecondPerTickAndKeepsTheFirstStart) {
  withNodes();
  start((initialised()));
  run(container->notifier(proxiesActionProvider)->updateGroups(1));
  ASSERT_TRUE(run(setup()->setRunning(true)));
  // The clock shows zero right after the start and not an empty value.
  EXPECT_EQ(container->read(runTimeProvider), std::optional<int64_t>(0));
  QList<int64_t> shown;
  for (int i = 0; i < 3; ++i) {
    // The test loop's time is moved by hand, so each step is exactly one second and nothing really
    // waits.
    loop->advance(1000);
    settle();
    // The -1 makes a vanished clock show up in the list as a wrong number.
    shown << container->read(runTimeProvider).value_or(-1);
  }
  EXPECT_EQ(shown, (QList<int64_t>{1000, 2000, 3000}));
  ASSERT_TRUE(run(setup()->setRunning(true)));  // a start while running keeps the clock
  loop->advance(1000);
  settle();
  // A second start that began the clock anew would show 1000 here.
  EXPECT_EQ(container->read(runTimeProvider), std::optional<int64_t>(4000));
}

TEST(SetupLibrary, NextRunTime) {
  struct Case {
    std::optional<int64_t> previous;
    int64_t elapsedMicros;
    int64_t expected;
  };
  // Without a previous value the elapsed time is rounded to the nearest second: 1.5 s gives 2000,
  // just under it gives 1000. With one, an ordinary tick adds 1000, so 5000 becomes 6000 at 6.9 s
  // and also at 5.0 s, and the display neither skips nor repeats a second. After a longer gap, as
  // at 8.2 s, it jumps to the rounded time, 8000.
  for (const Case& c : {Case{std::nullopt, 1'500'000, 2000}, Case{std::nullopt, 1'499'900, 1000},
                        Case{5000, 6'900'000, 6000}, Case{5000, 8'200'000, 8000}, Case{5000, 5'000'000, 6000}})
    EXPECT_EQ(nextRunTime(c.previous, c.elapsedMicros), c.expected) << c.elapsedMicros;
}

TEST(SetupLibrary, ApplyDebounceFollowsTheLastSetupWithinTwoToTenSeconds) {
  // One value below the range, one above it and one inside, which passes unchanged.
  for (auto [last, delay] : std::vector<std::pair<rt::Millis, rt::Millis>>{{500, 2000}, {30000, 10000}, {4200, 4200}})
    EXPECT_EQ(applyDebounceDelay(last), delay) << last;
}

// ---- TUN authorisation ----

struct FakeAuthorizer : TunAuthorizer {
  AuthorizeCode code = AuthorizeCode::none;
  // Tells a remembered authorisation from a new request.
  int calls = 0;
  QCoro::Task<AuthorizeCode> authorizeCore() override {
    ++calls;
    co_return code;
  }
};

TEST_F(SetupActionTest, RequestAdminAuthorisesOnceAndTurnsTunOffWhenRefused) {
  struct Case {
    const char* name;
    bool tun;
    bool safeMode;
    AuthorizeCode code;
    // Not a plain yes or no to being authorised. It is false only when the authorisation has just
    // been installed; a refusal answers true, because TUN is switched off and the caller can go on
    // without it.
    bool result;
    int authorizations;
    TunAuthorizationState state;
    // Safe mode skips the request but leaves the stored setting on; a refusal is what turns it
    // off.
    bool tunStored;
    int banners;
  };
  for (const Case& c : {
           Case{"tun off", false, false, AuthorizeCode::none, true, 0, TunAuthorizationState::none, false, 0},
           Case{"safe mode", true, true, AuthorizeCode::none, true, 0, TunAuthorizationState::none, true, 0},
           Case{"helper ready", true, false, AuthorizeCode::none, true, 1, TunAuthorizationState::authorized, true, 0},
           Case{"installed now", true, false, AuthorizeCode::success, false, 1, TunAuthorizationState::authorized, true, 0},
           Case{"refused", true, false, AuthorizeCode::error, true, 1, TunAuthorizationState::none, false, 1},
       }) {
    SCOPED_TRACE(c.name);
    // The container holds a bare pointer to this object, so the container has to be reset before
    // the round ends.
    FakeAuthorizer authorizer;
    authorizer.code = c.code;
    dialogs.banners.clear();
    PatchClashConfig patch;
    patch.tun.enable = c.tun;
    // The cast gives the override the interface's pointer type, which the provider holds, and not
    // the fake's.
    start({sc::overrideWithValue(tunAuthorizerProvider, static_cast<TunAuthorizer*>(&authorizer)),
           sc::overrideWithValue(safeModeProvider, c.safeMode),
           sc::overrideWithValue(patchClashConfigProvider, patch)});
    // Keeps the provider listened to for the whole round, so the value that requestAdmin writes is
    // the one read back below.
    auto keepPatch = container->listen(patchClashConfigProvider, [](const auto&, const auto&) {});
    EXPECT_EQ(run(setup()->requestAdmin(c.tun)), c.result);
    EXPECT_EQ(authorizer.calls, c.authorizations);
    EXPECT_EQ(container->read(authorizedTunEnableProvider), c.state);
    EXPECT_EQ(container->read(patchClashConfigProvider).tun.enable, c.tunStored);
    EXPECT_EQ(dialogs.banners.size(), c.banners);
    if (c.banners) {
      EXPECT_EQ(dialogs.banners.first(), texts().tunAuthorizationFailed());
    }
    // Asked once while authorised; asked again once a refusal dropped it.
    run(setup()->requestAdmin(c.tun));
    EXPECT_EQ(authorizer.calls, c.authorizations + (c.code == AuthorizeCode::error ? 1 : 0));
    // The listener is let go before the container it came from.
    keepPatch = {};
    container.reset();
    settle();
  }
}

TEST_F(SetupActionTest, EffectivePatchOpensTunOnlyWhenAuthorisedAndTheControllerOnlyWithASecret) {
  struct Case {
    const char* name;
    bool safeMode;
    TunAuthorizationState tunState;
    QString secret;
    bool tun;
    ExternalControllerStatus controller;
  };
  // TUN needs the authorised state, the controller needs a secret, and safe mode closes both. Each
  // of the last three cases takes away one condition and shows that the other setting keeps to its
  // own rule.
  for (const Case& c : {
           Case{"authorised with secret", false, TunAuthorizationState::authorized, "s", true, ExternalControllerStatus::open},
           Case{"safe mode", true, TunAuthorizationState::authorized, "s", false, ExternalControllerStatus::close},
           Case{"not authorised", false, TunAuthorizationState::unauthorized, "s", false, ExternalControllerStatus::open},
           Case{"no secret", false, TunAuthorizationState::authorized, "", true, ExternalControllerStatus::close},
       }) {
    SCOPED_TRACE(c.name);
    start({sc::overrideWithValue(safeModeProvider, c.safeMode),
           sc::overrideWithValue(authorizedTunEnableProvider, c.tunState)});
    PatchClashConfig patch;
    // Both settings are requested in every case, so a closed one is the work of
    // effectivePatchConfig.
    patch.tun.enable = true;
    patch.externalController = ExternalControllerStatus::open;
    patch.secret = c.secret;
    const PatchClashConfig effective = setup()->effectivePatchConfig(patch);
    EXPECT_EQ(effective.tun.enable, c.tun);
    EXPECT_EQ(effective.externalController, c.controller);
    // A setting outside these rules passes through unchanged.
    EXPECT_EQ(effective.mixedPort, patch.mixedPort);
    container.reset();
    settle();
  }
}

TEST_F(SetupActionTest, ApplyWithoutCurrentProfileSendsNothingAndRunsTheFollowUp) {
  start(initialised());
  bool followed = false;
  ApplyOptions o;
  o.preloadInvoke = [&followed]() -> QCoro::Task<void> {
    followed = true;
    co_return;
  };
  // Having nothing to apply counts as success, and the caller's follow-up still has to run.
  EXPECT_TRUE(run(setup()->applyProfile(std::move(o))));
  EXPECT_TRUE(followed);
  EXPECT_TRUE(core.calls.isEmpty()) << core.calls.join(",").toStdString();
}

// A full setup that fails answers false and logs the error with the stack it came from.
TEST_F(SetupActionTest, AFailedFullSetupLogsTheErrorAndItsStack) {
  // Created before the start so that no line is missed.
  kstest::LogCapture logs(LogLevel::warning);
  // A current profile is set because without one there is nothing to apply and the failure would
  // not be reached.
  start(initialised({sc::overrideWithValue(currentProfileIdProvider, std::optional<int64_t>(1))}));
  lifecycle.failure = QStringLiteral("no core here");
  EXPECT_FALSE(run(setup()->fullSetup()));
  QStringList lines;
  for (const QString& l : logs.lines)
    if (l.contains(QStringLiteral("fullSetup ===> "))) lines << l;
  // Exactly one line: the failure is logged once and not again on its way up.
  ASSERT_EQ(lines.size(), 1) << logs.lines.join('\n').toStdString();
  const QString& line = lines.front();
  const qsizetype error = line.indexOf(QStringLiteral("no core here"));
  ASSERT_GT(error, 0) << line.toStdString();
  // The search begins at the error text, since a ", " earlier in the line would cut it in the
  // wrong place.
  const qsizetype comma = line.indexOf(QStringLiteral(", "), error);
  ASSERT_GT(comma, error) << line.toStdString();
  // The two added characters are the comma and the space, so the head ends right where the trace
  // has to begin.
  EXPECT_TRUE(kstest::isHeadThenTrace(line, line.left(comma + 2))) << line.toStdString();
}

// ---- landing proxy ----

Json yamlish(const char* text) { return Json::parse(text); }

TEST(LandingProxy, ChainsEveryProxyAndAddsGlobal) {
  const Json config = yamlish(R"({"proxies":[{"name":"A","type":"ss"},{"name":"B","type":"ss"}],
      "proxy-groups":[{"name":"G","type":"select","proxies":["A","B","DIRECT"]}]})");
  // The port is given as text here and has to come out as the number 8443.
  const Json landing = yamlish(R"({"id":"1","label":"HK","ip":"10.0.0.9","port":"8443"})");
  const Json out = injectLandingProxy(config, landing);
  // The two originals stay and one chained entry is added for each, 2 + 2. The originals are still
  // needed, because each chained entry names its own as dialer-proxy and reaches the landing
  // server through it.
  ASSERT_EQ(out["proxies"].size(), 4u);
  EXPECT_EQ(out["proxies"][2],
            yamlish(R"({"name":"A → HK","type":"socks5","server":"10.0.0.9","port":8443,"dialer-proxy":"A"})"));
  EXPECT_EQ(out["proxies"][3]["dialer-proxy"], "B");
  // Members that name a proxy are swapped for the chained name. DIRECT names none and stays.
  EXPECT_EQ(out["proxy-groups"][0]["proxies"], yamlish(R"(["A → HK","B → HK","DIRECT"])"));
  EXPECT_EQ(out["proxy-groups"][1], yamlish(R"({"name":"GLOBAL","type":"select","proxies":["A → HK","B → HK","DIRECT"]})"));
}

TEST(LandingProxy, ExistingGlobalKeepsItsRejectAndPortsFallBack) {
  const Json config = yamlish(R"({"proxies":[{"name":"A"}],"proxy-groups":[{"name":"global","proxies":["A","reject"]}]})");
  struct Case {
    Json port;
    int64_t expected;
  };
  // A number is used as it is, while text that is no number and a missing port both give 1080.
  for (const Case& c : {Case{Json(2080), 2080}, Case{Json("x1"), 1080}, Case{Json(), 1080}}) {
    Json landing = yamlish(R"({"id":"1","ip":"10.0.0.9","username":"u"})");
    // Null stands for leaving the key out altogether, not for storing a null.
    if (!c.port.is_null()) landing["port"] = c.port;
    const Json out = injectLandingProxy(config, landing);
    EXPECT_EQ(out["proxies"][1]["port"], c.expected) << c.port.dump();
    // The landing item has no label, so the builder's own one is used.
    EXPECT_EQ(out["proxies"][1]["name"], "A → 落地代理");
    EXPECT_EQ(out["proxies"][1]["username"], "u");
    // A login field the item lacks is left out and not written as null.
    EXPECT_FALSE(out["proxies"][1].contains("password"));
    EXPECT_EQ(out["proxy-groups"].size(), 1u);
    // The group is found although its name is in lower case, so no second one is added. Its list
    // is rebuilt from the chained proxies and DIRECT, and the reject entry is kept at the end in
    // its own spelling.
    EXPECT_EQ(out["proxy-groups"][0]["proxies"], yamlish(R"(["A → 落地代理","DIRECT","reject"])"));
  }
}

TEST(LandingProxy, TheGlobalGroupIsFoundByNameAndEachProxyNameChainsOnce) {
  const Json landing = yamlish(R"({"id":"1","label":"US","ip":"10.0.0.9","port":1080})");
  struct Case {
    const char* what;
    const char* config;
    const char* groups;  // the groups after the chain
  };
  // The first two groups have no list to rebuild, so they stay as they are, and no further GLOBAL
  // is added beside them. In the third case A, B, A gives one member for A, one for B and DIRECT.
  const Case cases[] = {
      {"a GLOBAL group of providers only stays the one GLOBAL group",
       R"({"proxies":[{"name":"A"}],"proxy-groups":[{"name":"Global","type":"select","use":["p"]}]})",
       R"([{"name":"Global","type":"select","use":["p"]}])"},
      {"a GLOBAL group whose proxies are no list is left as it is",
       R"({"proxies":[{"name":"A"}],"proxy-groups":[{"name":"GLOBAL","proxies":"A"}]})",
       R"([{"name":"GLOBAL","proxies":"A"}])"},
      {"two proxies of one name give one chained member",
       R"({"proxies":[{"name":"A"},{"name":"B"},{"name":"A"}],"proxy-groups":[]})",
       R"([{"name":"GLOBAL","type":"select","proxies":["A → US","B → US","DIRECT"]}])"},
      {"the rebuilt GLOBAL group names each chained proxy once",
       R"({"proxies":[{"name":"A"},{"name":"A"}],"proxy-groups":[{"name":"GLOBAL","proxies":["A","REJECT"]}]})",
       R"([{"name":"GLOBAL","proxies":["A → US","DIRECT","REJECT"]}])"},
  };
  for (const Case& c : cases) {
    const Json out = injectLandingProxy(yamlish(c.config), landing);
    EXPECT_EQ(out["proxy-groups"], yamlish(c.groups)) << c.what;
  }
}

class LandingSetting : public kstest::StateTest {};

TEST_F(LandingSetting, OnlyAnActiveItemWithAnAddressCounts) {
  struct Case {
    const char* name;
    std::optional<QString> stored;
    bool active;
    bool warned;
  };
  for (const Case& c : {
           Case{"absent", std::nullopt, false, false},
           Case{"active", R"({"activeId":"2","items":[{"id":"1","ip":"a"},{"id":"2","ip":"b"}]})", true, false},
           Case{"empty ip", R"({"activeId":"2","items":[{"id":"2","ip":""}]})", false, false},
           Case{"no active id", R"({"items":[{"id":"2","ip":"b"}]})", false, false},
           // What the list page would drop as damaged is still chained, on the builder's fallbacks.
           Case{"port not a number", R"({"activeId":"2","items":[{"id":"2","ip":"b","port":"x"}]})", true, false},
           Case{"port out of range", R"({"activeId":"2","items":[{"id":"2","ip":"b","port":70000}]})", true, false},
           Case{"other protocol", R"({"activeId":"2","items":[{"id":"2","ip":"b","protocol":"https"}]})", true, false},
           Case{"broken", R"({"activeId":)", false, true},
       }) {
    // The list is shared by all rounds, so an old warning would be taken for one of this case.
    warnings.clear();
    const std::optional<Json> item = activeLandingProxyOf(c.stored);
    EXPECT_EQ(item.has_value(), c.active) << c.name;
    if (item) {
      // In the active case item 1 has the address "a", so "b" shows that activeId chose the item
      // and not its position.
      EXPECT_EQ((*item)["ip"], "b");
      // The innermost braces make an object and the pair around it a list, so the config has one
      // proxy. The chained entry then stands at index 1.
      const Json chained = injectLandingProxy(Json{{"proxies", {{{"name", "A"}}}}}, *item);
      const Json& entry = chained["proxies"][1];
      EXPECT_EQ(entry["server"], "b") << c.name;
      // A missing port reads as null here, so only the case with the text port is compared.
      if (item->value("port", Json()) == "x") {
        EXPECT_EQ(entry["port"], 1080);
      }
      if (item->contains("protocol")) {
        // The protocol is passed on as the type, so "https" stays "https" and is not replaced by a
        // default.
        EXPECT_EQ(entry["type"], (*item)["protocol"]);
      }
    }
    // Only text that can't be parsed is worth a warning. An absent setting, an empty address or no
    // active id just mean that no landing proxy is in use.
    EXPECT_EQ(!warnings.isEmpty(), c.warned) << c.name;
    if (c.warned) {
      EXPECT_TRUE(warnings.first().contains("landing proxy read error: ")) << c.name;
      EXPECT_TRUE(kstest::isTextThenTrace(warnings.first())) << c.name;
    }
  }
}

}  // namespace
