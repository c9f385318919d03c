// Picking from a card by the group's type: a select group picks, a url-test or fallback group
// fixes a proxy and releases it on a second tap, the core's own choice fixes nothing, other types
// only warn; and which proxies may be copied into the local ones.
#include "tests/verdane/core/test_support.h"
#include "tests/verdane/providers/action_test_support.h"
#include "tests/verdane/providers/state_db_support.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/views/proxies/cards/card.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {

// ---- picking ----

ks::Json wireGroup(const char* name, const char* type, const QStringList& members, const QString& now) {
  // Starting from an explicit array keeps "all" a JSON list even for a group with no members; a
  // default Json value would be sent as null.
  ks::Json all = ks::Json::array();
  for (const auto& m : members) all.push_back(m.toStdString());
  return ks::Json{{"name", name}, {"type", type}, {"all", all}, {"now", now.toStdString()}};
}

// The reply scripted for "proxy.list". All five groups report "a" as their current proxy, so a
// test that taps "b" asks for a change, while tapping "a" in Auto hits the choice the core already
// made. Sel also has the group Auto among its members, which lets a selector pick an automatic
// group.
ks::Json wireGroups() {
  ks::Json proxies = ks::Json::object();
  for (const char* p : {"a", "b", "c"}) proxies[p] = ks::Json{{"name", p}, {"type", "Shadowsocks"}};
  proxies["Sel"] = wireGroup("Sel", "Selector", {"a", "Auto", "b"}, "a");
  proxies["Auto"] = wireGroup("Auto", "URLTest", {"a", "b"}, "a");
  proxies["Fall"] = wireGroup("Fall", "Fallback", {"a", "b"}, "a");
  proxies["Balance"] = wireGroup("Balance", "LoadBalance", {"a", "b"}, "a");
  proxies["Chain"] = wireGroup("Chain", "Relay", {"a", "b"}, "a");
  return ks::Json{{"proxies", proxies}, {"all", ks::Json::array({"Sel", "Auto", "Fall", "Balance", "Chain"})}};
}

// Fixture that runs picks against a stored profile and a scripted core. A test calls begin with
// the picks the profile already holds, taps through selectGroupProxy, then reads the outcome from
// three places: stored for the profile, dialogs.banners for warnings and core for the calls sent.
class CardPicks : public kstest::StateDbTest {
 protected:
  void SetUp() override {
    // The base is set up first, then the answers are scripted, so they are in place before begin
    // starts a container that talks to the core.
    kstest::StateDbTest::SetUp();
    core.answer(QStringLiteral("connection.closeAll"), nullptr);
    core.answer(QStringLiteral("connection.reset"), nullptr);
    core.answer(QStringLiteral("proxy.select"), Json{{"message", ""}, {"changed", true}});
    core.answer(QStringLiteral("proxy.list"), wireGroups());
  }
  void TearDown() override {
    // The subscriptions were taken on the container, so they are dropped before the base class
    // tears its state down.
    keep.clear();
    kstest::StateDbTest::TearDown();
  }
  // Order matters here: the profile is written to the database, the container starts over it, and
  // the groups are updated last. The profile goes in under id 1, the same id that
  // currentProfileIdProvider is fixed to below.
  void begin(OrderedMap<QString, QString> picks) {
    Profile p = Profile::normal(1, QStringLiteral("p"));
    p.selectedMap = std::move(picks);
    onDb([p](db::Database& d) { d.profilesDao().put(p); });
    // This destroys the GlobalState of an earlier call. The earlier container was given it as a
    // raw pointer, so a test that calls begin again must reset that container first.
    global = std::make_unique<GlobalState>();
    start({sc::overrideWithValue(core::coreHandlerProvider, &controller), sc::overrideWithValue(globalStateProvider, global.get()),
           sc::overrideWithValue(initProvider, true), sc::overrideWithValue(currentProfileIdProvider, std::optional<int64_t>(1))});
    // The two need each other: the container takes GlobalState as an override, so GlobalState can
    // learn of the container only once start has made it.
    global->setContainer(container.get());
    keep.push_back(container->listen(profilesProvider, [](const auto&, const auto&) {}));
    keep.push_back(container->listen(currentProfileIdProvider, [](const auto&, const auto&) {}));
    // The profile arrives from the database asynchronously. A failed ASSERT here leaves begin but
    // not the test, which is why callers wrap begin in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(kstest::pumpUntil([&] { return container->read(currentProfileProvider).has_value(); }));
    // Waits for the update to end, so that no pick is made while the groups are still being
    // fetched.
    kstest::syncWait(container->notifier(proxiesActionProvider)->updateGroups(1));
  }
  // Tells apart two states that look alike: no entry for the group gives nullopt, while a released
  // pick is an entry holding an empty string and comes back as "".
  std::optional<QString> stored(const QString& group) {
    const auto p = container->read(currentProfileProvider);
    if (!p || !p->selectedMap.contains(group)) return std::nullopt;
    return p->selectedMap.value(group);
  }

  kstest::ScriptedCore core;
  // The controller refers to core, so core is declared before it and outlives it. Groups are
  // computed on the spot and handed back as a finished future, with no worker thread involved.
  core::CoreController controller{
      core, [](ComputeGroupsState s) { return QtFuture::makeReadyFuture(build::buildGroups(s)); }};
  std::unique_ptr<GlobalState> global;
  std::vector<sc::Subscription> keep;
};

TEST_F(CardPicks, EachGroupTypePicksByItsRules) {
  // Stands for a missing entry in the table, since an empty string already means a released pick.
  const QString none = QStringLiteral("<none>");
  struct Case {
    const char* name;
    OrderedMap<QString, QString> picks;
    QString group;
    GroupType type;
    QString proxy;
    // Checked twice: as the return value of selectGroupProxy and as whether proxy.select reached
    // the core.
    bool sent;
    QString stored;  // none: no stored pick
    bool warned;
  } cases[] = {
      {"select picks", {}, "Sel", GroupType::Selector, "b", true, "b", false},
      {"url-test: the core's own choice fixes nothing", {}, "Auto", GroupType::URLTest, "a", false, none, false},
      {"url-test: another proxy is fixed", {}, "Auto", GroupType::URLTest, "b", true, "b", false},
      {"url-test: the fixed proxy again is released", {{"Auto", "b"}}, "Auto", GroupType::URLTest, "b", true, "", false},
      {"fallback: the fixed proxy again is released", {{"Fall", "b"}}, "Fall", GroupType::Fallback, "b", true, "", false},
      {"fallback: fixing moves", {{"Fall", "b"}}, "Fall", GroupType::Fallback, "a", true, "a", false},
      {"load-balance only warns", {}, "Balance", GroupType::LoadBalance, "b", false, none, true},
      {"relay only warns", {}, "Chain", GroupType::Relay, "b", false, none, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(begin(c.picks));
    // Cleared after begin, so banners and calls from starting up are not counted as results of the
    // pick.
    dialogs.banners.clear();
    core.calls.clear();
    // For example, with Auto fixed on "b", tapping "b" again returns true, leaves "" stored and
    // still sends proxy.select, because the core has to hear of the release too.
    EXPECT_EQ(selectGroupProxy(*container, c.group, c.type, c.proxy), c.sent);
    EXPECT_EQ(stored(c.group).value_or(none), c.stored);
    EXPECT_EQ(dialogs.banners, c.warned ? QStringList{currentAppLocalizations().notSelectedTip()} : QStringList{});
    // The pick reaches the core after the per-group debounce; nothing is sent when nothing was picked.
    kstest::pump(800);
    EXPECT_EQ(core.count(QStringLiteral("proxy.select")) > 0, c.sent);
    // Subscriptions go first, then the container they belong to; the short pump lets leftover work
    // run out before the next case builds its own state.
    keep.clear();
    container.reset();
    kstest::pump(30);
  }
}

TEST_F(CardPicks, PickingAnAutomaticGroupInASelectorReleasesItsFixedPick) {
  // Auto starts out fixed on "b", so there is a pick to release when Sel switches to Auto.
  ASSERT_NO_FATAL_FAILURE(begin({{"Auto", "b"}}));
  EXPECT_TRUE(selectGroupProxy(*container, QStringLiteral("Sel"), GroupType::Selector, QStringLiteral("Auto")));
  EXPECT_EQ(stored(QStringLiteral("Sel")), std::optional<QString>(QStringLiteral("Auto")));
  // The release is awaited rather than read at once. The expected value is an entry with an empty
  // string, not a missing entry.
  ASSERT_TRUE(kstest::pumpUntil([&] { return stored(QStringLiteral("Auto")) == std::optional<QString>(QString()); }));
}

TEST(CardAddToLocal, OnlyRealProxiesOfTheCoreAndProviderOnesInACustomProfile) {
  auto proxy = [](const char* name, const char* type, std::optional<QString> provider = std::nullopt) {
    Proxy p;
    p.name = name;
    p.type = type;
    p.providerName = std::move(provider);
    return p;
  };
  struct Case {
    const char* name;
    Proxy proxy;
    // In a custom profile a proxy is addable when it carries a provider name: "hk" alone is
    // refused, "hk" from "sub" is accepted. Outside a custom profile the type decides, as the
    // remaining rows show.
    bool custom;
    bool addable;
  } cases[] = {
      {"a proxy", proxy("hk", "Shadowsocks"), false, true},
      {"custom profile's own proxy", proxy("hk", "Shadowsocks"), true, false},
      {"custom profile, from a provider", proxy("hk", "Shadowsocks", QString("sub")), true, true},
      {"DIRECT", proxy("DIRECT", "Direct"), false, false},
      {"GLOBAL", proxy("GLOBAL", "Selector"), false, false},
      {"REJECT-DROP", proxy("REJECT-DROP", "RejectDrop"), false, false},
      {"a group member", proxy("Auto", "URLTest"), false, false},
      {"a relay member", proxy("Chain", "Relay"), false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isAddableToLocal(c.proxy, c.custom), c.addable) << c.name;
}

}  // namespace
}  // namespace ks::views
