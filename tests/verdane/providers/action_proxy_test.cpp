// The proxies action over the real database: picks stored at once and rolled back when the core
// refuses, connection resets, the GLOBAL rule, and delay tests with their slots and cancelling.
#include "tests/verdane/core/test_support.h"
#include "tests/verdane/providers/action_test_support.h"
#include "tests/verdane/providers/state_db_support.h"
#include "verdane/providers/probe_route.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/setup_params.h"

using namespace ks;

namespace {

// Gives each member the type Shadowsocks, even one named DIRECT or REJECT, so a test that expects
// those to be treated as special proves that the name decides. Leaving out now gives a group with
// no pick at all, while QString() gives one whose pick is present but empty.
Group group(const QString& name, GroupType type, const QStringList& members, std::optional<QString> now = {}) {
  Group g;
  g.hidden = false;  // the core reports the flag of every group
  g.name = name;
  g.type = type;
  for (const auto& m : members) {
    Proxy p;
    p.name = m;
    p.type = QStringLiteral("Shadowsocks");
    g.all << p;
  }
  g.now = std::move(now);
  return g;
}

// Carries a name and nothing else, so a delay target that turns out to be a group has to be
// recognised by looking its name up in the group list.
Proxy proxy(const QString& name) {
  Proxy p;
  p.name = name;
  return p;
}

// All three cases ask for DIRECT. With DIRECT, REJECT and A in GLOBAL the answer moves on to A;
// with just the two specials there is nothing better, so DIRECT stays; and in group G the request
// is honoured although A is available, because the rule is bound to GLOBAL.
TEST(ProxyPicks, GlobalNeverKeepsASpecialPickWhileItHasAnotherMember) {
  const QString d = QStringLiteral("DIRECT"), r = QStringLiteral("REJECT"), a = QStringLiteral("A");
  struct Case {
    const char* name;
    QList<Group> groups;
    QString group;
    QString expected;
  };
  for (const Case& c : {Case{"GLOBAL with a proxy", {group("GLOBAL", GroupType::Selector, {d, r, a})}, "GLOBAL", a},
                        Case{"GLOBAL of specials", {group("GLOBAL", GroupType::Selector, {d, r})}, "GLOBAL", d},
                        Case{"another group", {group("G", GroupType::Selector, {d, a})}, "G", d}})
    EXPECT_EQ(globalSafePick(c.groups, c.group, d), c.expected) << c.name;
}

// Feeds requests, groups, stored picks and an optional operator URL to the resolver and compares
// the flat list of targets, including its order.
TEST(DelayTargets, GroupsAreFollowedAndEachProxyIsTestedOncePerUrl) {
  const QList<Group> groups{group("Sel", GroupType::Selector, {"A", "B"}, QString("B")),
                            group("Auto", GroupType::URLTest, {"A", "B"}, QString())};
  auto fallback = [](const std::optional<QString>& url) { return url.value_or(QStringLiteral("http://default")); };
  struct Case {
    const char* name;
    QList<DelayTestRequest> requests;
    // A stored pick beats the group's own now. Sel reports B, but with Sel mapped to A it resolves
    // to A, which the same request already lists directly, so one target is left instead of two.
    OrderedMap<QString, QString> picks;
    std::optional<QString> oss;
    QStringList expected;  // "url name"
  };
  for (const Case& c : {
           Case{"direct and through a group", {{{proxy("A"), proxy("Sel")}, std::nullopt}}, {}, std::nullopt,
                {"http://default A", "http://default B"}},
           Case{"reached twice", {{{proxy("A"), proxy("Sel")}, std::nullopt}}, {{"Sel", "A"}}, std::nullopt,
                {"http://default A"}},
           Case{"computed group without a pick", {{{proxy("Auto")}, std::nullopt}}, {}, std::nullopt,
                {"http://default Auto"}},
           Case{"operator URL wins", {{{proxy("A")}, QString("http://own")}}, {}, QString("http://oss"), {"http://oss A"}},
           Case{"two requests, two URLs", {{{proxy("A")}, QString("http://x")}, {{proxy("A")}, QString("http://y")}}, {},
                std::nullopt, {"http://x A", "http://y A"}},
       }) {
    QStringList got;
    for (const auto& t : resolveDelayTestTargets(c.requests, groups, c.picks, c.oss, fallback)) {
      got << t.testUrl + QStringLiteral(" ") + t.proxyName;
      // The key joins URL and name with a NUL character, so the same proxy under two URLs has two
      // keys.
      EXPECT_EQ(t.key, t.testUrl + QChar(0) + t.proxyName);
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// Runs the proxies action on a real database with a scripted core. A test first scripts the core
// answers it needs, then calls begin(), which loads the profile and the groups. The call is
// wrapped in ASSERT_NO_FATAL_FAILURE because a failed ASSERT inside begin() returns from begin()
// alone and the test would carry on.
class ProxiesActionTest : public kstest::StateDbTest {
 protected:
  // Stores profile 1 with the pick Proxy = a before the container exists, so begin() finds it
  // there. The default proxy list has one group, Proxy, with members a and b; a test that needs
  // other groups replaces the answer before begin().
  void SetUp() override {
    kstest::StateDbTest::SetUp();
    Profile p = Profile::normal(1, QStringLiteral("p"));
    p.selectedMap.insert(QStringLiteral("Proxy"), QStringLiteral("a"));
    onDb([p](db::Database& d) { d.profilesDao().put(p); });
    core.answer(QStringLiteral("connection.closeAll"), nullptr);
    core.answer(QStringLiteral("connection.reset"), nullptr);
    core.answer(QStringLiteral("proxy.list"),
                kstest::proxyList({{QStringLiteral("Proxy"), {QStringLiteral("a"), QStringLiteral("b")}}}));
  }
  // The subscriptions belong to the container, so they are let go before the base fixture takes
  // its turn.
  void TearDown() override {
    keep.clear();
    kstest::StateDbTest::TearDown();
  }
  // The listeners do nothing when called; they are held in keep so that both providers stay
  // listened to for the whole test. The profile arrives from the database asynchronously, so the
  // groups are updated after the pick can be read.
  void begin() {
    start({sc::overrideWithValue(core::coreHandlerProvider, &controller),
           sc::overrideWithValue(globalStateProvider, &global), sc::overrideWithValue(initProvider, true),
           sc::overrideWithValue(currentProfileIdProvider, std::optional<int64_t>(1))});
    // Can't be done earlier, because start() is what creates the container.
    global.setContainer(container.get());
    keep.push_back(container->listen(profilesProvider, [](const auto&, const auto&) {}));
    keep.push_back(container->listen(currentProfileIdProvider, [](const auto&, const auto&) {}));
    ASSERT_TRUE(kstest::pumpUntil([&] { return pick().has_value(); }));
    kstest::syncWait(action()->updateGroups(1));
  }
  std::shared_ptr<ProxiesAction> action() { return container->notifier(proxiesActionProvider); }
  // An empty result covers both a profile that has not loaded yet and one with no entry for the
  // group, which is what begin() waits on.
  std::optional<QString> pick() {
    const auto p = container->read(currentProfileProvider);
    if (!p || !p->selectedMap.contains(QStringLiteral("Proxy"))) return std::nullopt;
    return p->selectedMap.value(QStringLiteral("Proxy"));
  }
  // Reads the database row and not the provider state, so a test can tell a pick that was saved
  // from one held in memory. It relies on the row for profile 1 from SetUp().
  QStringList storedPicks() {
    return onDb([](db::Database& d) { return QStringList{d.profilesDao().get(1)->selectedMap.value("Proxy")}; });
  }

  kstest::ScriptedCore core;
  std::vector<ComputeGroupsState> built;  // what each group build was handed
  // Replaces the group builder with one that records its input and then builds on the spot,
  // returning a finished future. The controller is constructed from core, so core has to be
  // declared above it.
  core::CoreController controller{core, [this](ComputeGroupsState s) {
                                    built.push_back(s);
                                    return QtFuture::makeReadyFuture(build::buildGroups(s));
                                  }};
  GlobalState global;
  std::vector<sc::Subscription> keep;
};

// The refusal is a normal reply with a non-empty message, not an exception. The pick goes from a
// to b at once and has to return to a, both in the provider and in the database.
TEST_F(ProxiesActionTest, ARefusedPickIsRolledBackWithABanner) {
  core.answer(QStringLiteral("proxy.select"), Json{{"message", "no such proxy"}, {"changed", false}});
  ASSERT_NO_FATAL_FAILURE(begin());
  kstest::syncWait(action()->changeProxy(QStringLiteral("Proxy"), QStringLiteral("b")));
  EXPECT_EQ(pick(), std::optional<QString>(QStringLiteral("a")));
  EXPECT_EQ(dialogs.banners, QStringList{currentAppLocalizations().changeProxyFailedTip()});
  // The database may lag behind the provider, so the stored pick is polled and not compared once.
  ASSERT_TRUE(kstest::pumpUntil([&] { return storedPicks() == QStringList{"a"}; }));
  EXPECT_EQ(core.count(QStringLiteral("connection.closeAll")), 0);
}

// Closing connections takes both a core that reports a change and a caller that asked for the
// reset, so the three cases expect 1, 0 and 0 closes. The local pick moves in all three, even when
// the core reports no change.
TEST_F(ProxiesActionTest, ConnectionsAreResetOnlyWhenThePickChangedAndTheCallerAsked) {
  struct Case {
    const char* name;
    bool changed;
    bool reset;
    int closes;
  };
  ASSERT_NO_FATAL_FAILURE(begin());
  // Starts at the pick stored by SetUp() and flips before each call, giving b, a, b. Every round
  // therefore asks for something other than the current pick, and b is what the database must hold
  // at the end.
  QString target = QStringLiteral("a");
  for (const Case& c : {Case{"changed", true, true, 1}, Case{"unchanged", false, true, 0},
                        Case{"changed, not asked", true, false, 0}}) {
    SCOPED_TRACE(c.name);
    core.calls.clear();
    core.answer(QStringLiteral("proxy.select"), Json{{"message", ""}, {"changed", c.changed}});
    // The tracker's counter runs on across the rounds, so the difference is compared. It is
    // expected to rise together with the number of closes.
    const int64_t picksBefore = container->read(routeTrackerProvider).picks;
    target = target == QStringLiteral("a") ? QStringLiteral("b") : QStringLiteral("a");
    ChangeProxyOptions o;
    o.resetConnections = c.reset;
    kstest::syncWait(action()->changeProxy(QStringLiteral("Proxy"), target, o));
    EXPECT_EQ(pick(), std::optional<QString>(target));
    EXPECT_EQ(core.count(QStringLiteral("connection.closeAll")), c.closes);
    EXPECT_EQ(container->read(routeTrackerProvider).picks - picksBefore, c.closes);
    EXPECT_TRUE(dialogs.banners.isEmpty());
  }
  ASSERT_TRUE(kstest::pumpUntil([&] { return storedPicks() == QStringList{target}; }));
}

TEST_F(ProxiesActionTest, ACoreProxyIsCopiedIntoTheLocalProxiesOnce) {
  const Json alpha = Json::parse(R"({"name":"alpha","type":"ss","server":"1.2.3.4","port":8388,"cipher":"aes-128-gcm","password":"x"})");
  // Knows alpha and answers null for any other name. That null is what makes the request for ghost
  // throw.
  core.answers[QStringLiteral("proxy.definition")] = [alpha](const Json& args) -> Json {
    return args["name"] == "alpha" ? alpha : Json();
  };
  ASSERT_NO_FATAL_FAILURE(begin());
  EXPECT_THROW(kstest::syncWait(action()->addToLocalProxies(QStringLiteral("ghost"))), AppException);
  kstest::syncWait(action()->addToLocalProxies(QStringLiteral("alpha")));
  // The second copy is not an error: it leaves the single row alone and shows a different banner.
  // The comparison with exactly two banners also proves that the failed ghost request showed none.
  kstest::syncWait(action()->addToLocalProxies(QStringLiteral("alpha")));
  const auto stored = onDb([](db::Database& d) { return d.customProxiesDao().query(); });
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored.first().name(), QStringLiteral("alpha"));
  EXPECT_TRUE(stored.first().order.has_value());
  EXPECT_EQ(dialogs.banners, (QStringList{currentAppLocalizations().addedToLocalProxies(QStringLiteral("alpha")),
                                          currentAppLocalizations().alreadyInLocalProxies(QStringLiteral("alpha"))}));
}

TEST_F(ProxiesActionTest, AProviderUpdateAlwaysEndsItsUpdatingMark) {
  const Json provider = Json::parse(R"({"name":"sub","type":"Proxy","vehicle-type":"HTTP","count":3,"update-at":"2026-01-01T00:00:00Z"})");
  core.answer(QStringLiteral("provider.get"), provider);
  ASSERT_NO_FATAL_FAILURE(begin());
  // The mark is kept under provider_ plus the provider's name, here provider_sub.
  auto marks = container->listen(isUpdatingProvider(QStringLiteral("provider_sub")), [](const auto&, const auto&) {});
  const core::ExternalProvider sub = core::ExternalProvider::fromJson(provider);
  struct Case {
    const char* name;
    bool fails;
  };
  for (const Case& c : {Case{"answered", false}, Case{"refused", true}}) {
    SCOPED_TRACE(c.name);
    if (c.fails) core.fail(QStringLiteral("provider.update"), QStringLiteral("oops"), QStringLiteral("no network"));
    else core.answer(QStringLiteral("provider.update"), nullptr);
    rt::Future<void> update = rt::toFuture(action()->updateProvider(sub));
    // The update may already have finished by the time toFuture returns, so a missing mark is
    // accepted when the future is done.
    EXPECT_TRUE(container->read(isUpdatingProvider(QStringLiteral("provider_sub"))) || update.isDone());
    // The core's error has to reach the caller, and the mark must still be gone afterwards.
    if (c.fails) EXPECT_THROW(kstest::syncWait(rt::toTask(update)), core::CoreMethodException);
    else kstest::syncWait(rt::toTask(update));
    EXPECT_FALSE(container->read(isUpdatingProvider(QStringLiteral("provider_sub"))));
    // The calls are not cleared between the rounds. The answered update fetches the provider once,
    // and the count staying at 1 after the second round shows that a refused update fetches
    // nothing.
    EXPECT_EQ(core.count(QStringLiteral("provider.get")), 1);
  }
}

// The builder's worker gets the delays as they were read: results flushed while the core's
// proxies are awaited, or after the build, never reach its copy.
TEST_F(ProxiesActionTest, TheGroupBuilderGetsItsOwnCopyOfTheDelays) {
  ASSERT_NO_FATAL_FAILURE(begin());
  const QString url = QStringLiteral("http://t/");
  auto source = container->notifier(delayDataSourceProvider);
  source->setDelays({{"a", url, 42}});
  // begin() has already built the groups, so that record is dropped to leave exactly the build
  // under test.
  built.clear();
  // Holding the answer parks the update halfway; the pump then gives it time to reach the held
  // call before the delay for b is written.
  core.hold(QStringLiteral("proxy.list"));
  rt::Future<void> update = rt::toFuture(action()->updateGroups(1));
  kstest::pump(10);
  source->setDelays({{"b", url, 7}});
  core.release(QStringLiteral("proxy.list"));
  kstest::syncWait(rt::toTask(update));
  ASSERT_EQ(built.size(), 1u);
  // Changes a from 42 to 99 and adds c once the build is over. The recorded copy must still be
  // exactly a = 42, without b or c.
  source->setDelays({{"a", url, 99}, {"c", url, 5}});
  const DelayMap handed = built[0].delayMap;
  const DelayMap live = container->read(delayDataSourceProvider);
  ASSERT_TRUE(handed.find(url));
  EXPECT_TRUE(valueEquals(*handed.find(url), OrderedMap<QString, std::optional<int64_t>>{{"a", 42}}));
  // Both levels are checked, since a copied outer map could still share the inner map of a URL
  // with the live state.
  EXPECT_FALSE(handed.sharesStorageWith(live));
  EXPECT_FALSE(handed.find(url)->sharesStorageWith(*live.find(url)));
}

// A switch to global mode with nothing stored for GLOBAL selects its first member that is not
// special, whatever the core's GLOBAL had picked.
struct GlobalPickCase {
  const char* name;
  const char* globalNow;
  const char* expected;
};

class GlobalModePick : public ProxiesActionTest, public ::testing::WithParamInterface<GlobalPickCase> {};

// GLOBAL lists DIRECT, Auto, Proxy. DIRECT is passed over as special, so Auto is stored both when
// the core's pick was Proxy and when it was DIRECT.
TEST_P(GlobalModePick, TakesTheFirstAvailableMember) {
  auto entry = [](const char* name, const char* type, QStringList all, const char* now) {
    Json members = Json::array();
    for (const QString& m : all) members.push_back(m.toStdString());
    return Json{{"name", name}, {"type", type}, {"all", members}, {"now", now}};
  };
  Json proxies = Json::object();
  for (const char* name : {"alpha", "beta"}) proxies[name] = Json{{"name", name}, {"type", "Shadowsocks"}};
  proxies["DIRECT"] = Json{{"name", "DIRECT"}, {"type", "Direct"}};
  proxies["Proxy"] = entry("Proxy", "Selector", {"alpha", "beta"}, "a");
  proxies["Auto"] = entry("Auto", "URLTest", {"alpha", "beta"}, "alpha");
  // Sorted by delay: the group whose pick answers comes first.
  proxies["GLOBAL"] = entry("GLOBAL", "Selector", {"DIRECT", "Auto", "Proxy"}, GetParam().globalNow);
  // Must come before begin(), which reads the list to build the groups.
  core.answer(QStringLiteral("proxy.list"), Json{{"proxies", proxies}, {"all", Json::array({"Proxy", "Auto", "GLOBAL"})}});
  ASSERT_NO_FATAL_FAILURE(begin());
  kstest::syncWait(container->notifier(setupActionProvider)->changeMode(Mode::global));
  const std::optional<Profile> p = container->read(currentProfileProvider);
  ASSERT_TRUE(p);
  // SetUp() stored a pick for Proxy alone, so an entry for GLOBAL can come from nothing but the
  // mode switch.
  EXPECT_EQ(p->selectedMap.value(QStringLiteral("GLOBAL")), QString::fromLatin1(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Picks, GlobalModePick,
                         ::testing::Values(GlobalPickCase{"group", "Proxy", "Auto"}, GlobalPickCase{"special", "DIRECT", "Auto"}),
                         [](const auto& info) { return std::string(info.param.name); });

class DelayTests : public ProxiesActionTest {
 protected:
  // Names run from p0 to p(n-1) and never repeat, so no two of them merge into one target.
  QList<Proxy> proxies(int n) {
    QList<Proxy> out;
    for (int i = 0; i < n; ++i) out << proxy(QStringLiteral("p%1").arg(i));
    return out;
  }
  // Counts the pending tests by phase; a phase with no tests is absent and reads as 0 through
  // value().
  QHash<DelayTestPhase, int> phases() {
    QHash<DelayTestPhase, int> out;
    for (auto phase : container->read(pendingDelayTestsProvider)) ++out[phase];
    return out;
  }
};

TEST_F(DelayTests, ThirtyTwoRunAtOnceAndTheRestWaitQueued) {
  core.answers[QStringLiteral("proxy.testDelay")] = [](const Json& args) {
    return Json{{"name", args["proxy-name"]}, {"url", args["test-url"]}, {"value", 42}};
  };
  ASSERT_NO_FATAL_FAILURE(begin());
  // With the answers held, the started tests keep their slots, so the split can be observed: 32 of
  // 100 run and 68 wait.
  core.hold(QStringLiteral("proxy.testDelay"));
  rt::Future<bool> run = rt::toFuture(action()->delayTest(proxies(100), std::nullopt));
  kstest::pump(50);
  EXPECT_EQ(core.count(QStringLiteral("proxy.testDelay")), ProxiesAction::kDelayTestSlots);
  EXPECT_EQ(phases().value(DelayTestPhase::running), 32);
  EXPECT_EQ(phases().value(DelayTestPhase::queued), 68);
  core.release(QStringLiteral("proxy.testDelay"));
  EXPECT_TRUE(kstest::syncWait(rt::toTask(run)));
  EXPECT_EQ(core.count(QStringLiteral("proxy.testDelay")), 100);
  EXPECT_TRUE(container->read(pendingDelayTestsProvider).isEmpty());
  const DelayMap delays = container->read(delayDataSourceProvider);
  // No URL was given, so all results fall under the one default URL: one outer entry holding 100
  // delays.
  ASSERT_EQ(delays.size(), 1);
  EXPECT_EQ(delays.begin()->second.size(), 100);
}

TEST_F(DelayTests, ALostCoreCancelsTheRestOfTheRun) {
  // The error code matters here: it says the connection to the core is gone. All 32 started tests
  // fail with it on release, and the run ends with false.
  core.fail(QStringLiteral("proxy.testDelay"), core::codes::transportDisconnected, QStringLiteral("gone"));
  ASSERT_NO_FATAL_FAILURE(begin());
  core.hold(QStringLiteral("proxy.testDelay"));
  rt::Future<bool> run = rt::toFuture(action()->delayTest(proxies(40), std::nullopt));
  kstest::pump(20);
  EXPECT_EQ(core.count(QStringLiteral("proxy.testDelay")), ProxiesAction::kDelayTestSlots);
  core.release(QStringLiteral("proxy.testDelay"));
  EXPECT_FALSE(kstest::syncWait(rt::toTask(run)));
  // The eight that waited for a slot never reach the core.
  EXPECT_EQ(core.count(QStringLiteral("proxy.testDelay")), ProxiesAction::kDelayTestSlots);
  EXPECT_TRUE(container->read(pendingDelayTestsProvider).isEmpty());
}

TEST_F(DelayTests, ResultsArrivingAfterACancelChangeNothing) {
  core.answers[QStringLiteral("proxy.testDelay")] = [](const Json& args) {
    return Json{{"name", args["proxy-name"]}, {"url", args["test-url"]}, {"value", 42}};
  };
  ASSERT_NO_FATAL_FAILURE(begin());
  core.hold(QStringLiteral("proxy.testDelay"));
  rt::Future<bool> run = rt::toFuture(action()->delayTest(proxies(3), std::nullopt));
  kstest::pump(20);
  // Three tests fit within the slots, so all of them are already with the core. Cancelling empties
  // the pending list at once, before any answer; the late 42s are then dropped and the run reports
  // false.
  action()->cancelDelayTests();
  EXPECT_TRUE(container->read(pendingDelayTestsProvider).isEmpty());
  core.release(QStringLiteral("proxy.testDelay"));
  EXPECT_FALSE(kstest::syncWait(rt::toTask(run)));
  EXPECT_TRUE(container->read(delayDataSourceProvider).isEmpty());
}

}  // namespace
