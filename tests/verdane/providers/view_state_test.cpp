/*
 * Checks the values that providers derive from settings, profiles, Wi-Fi, window size, proxy
 * groups, delays and the operator's remote configuration. A test writes inputs through notifiers,
 * lets the loop deliver the changes and reads the derived provider, often with `observe` counting
 * how often it changed. The container is built from the fixture's `remote`, `navigation` and
 * `profiles`, so a test that changes one of them calls `start` again, or invalidates the remote
 * configuration provider. The small builders `group` and `proxy` supply the core's data.
 */
#include "tests/support/state_test.h"
#include "verdane/common/panel/constant.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_options.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/runtime_wifi.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/view_colors.h"
#include "verdane/providers/view_navigation.h"
#include "verdane/providers/view_proxies.h"
#include "verdane/providers/view_tray.h"

using namespace ks;

namespace {

// An empty `config` means that the operator has published nothing. The object lives outside the
// container, so changing it does not by itself tell any provider.
struct FixedRemote : RemoteConfigSource {
  std::optional<RemoteConfig> config;
  std::optional<RemoteConfig> current() const override { return config; }
};

// Items without glyphs or views: the label and modes are what the state decides.
struct PlainTable : NavigationTable {
  NavigationItem item(PageLabel label, const QList<NavigationItemMode>& modes) const override {
    NavigationItem i;
    i.label = label;
    i.modes = modes;
    return i;
  }
};

class ViewState : public kstest::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    start();
  }
  // The subscriptions are dropped before the container they were taken from, in the same order as
  // in `start`.
  void TearDown() override {
    subscriptions.clear();
    container.reset();
    StateTest::TearDown();
  }
  // A new container over `profiles` and `navigation`; the settings stay alive as in the app,
  // where the saver listens to the whole record.
  void start(std::vector<sc::Override> more = {}) {
    // Everything observed so far ends here, and settings written to the old container are lost.
    // After a second `start` a test has to observe and set its inputs again.
    subscriptions.clear();
    container.reset();
    std::vector<sc::Override> o{
        sc::overrideWithValue(remoteConfigSourceProvider, static_cast<const RemoteConfigSource*>(&remote)),
        sc::overrideWithValue(navigationTableProvider, navigation),
        sc::overrideWithValue(profilesProvider, profiles)};
    for (auto& m : more) o.push_back(std::move(m));
    container = std::make_unique<sc::Container>(std::move(o));
    subscriptions.push_back(container->listen(configProvider, [](const auto&, const auto&) {}));
  }
  // Keeps the provider observed and counts its changes.
  template <class P>
  std::shared_ptr<int> observe(const P& p) {
    // The listener and the caller share the counter, so it stays valid even after the
    // subscriptions are cleared. The value present when observing begins is not counted, only
    // later changes.
    auto counter = std::make_shared<int>(0);
    subscriptions.push_back(container->listen(p, [counter](const auto&, const auto&) { ++*counter; }));
    return counter;
  }
  template <class F>
  void patch(F change) {
    // The change is made on a copy that becomes the new state. The checkpoint then delivers it, so
    // counters from `observe` are up to date when `patch` returns.
    container->notifier(patchClashConfigProvider)->update([&](PatchClashConfig p) {
      change(p);
      return p;
    });
    loop->checkpoint();
  }

  FixedRemote remote;
  PlainTable table;
  const NavigationTable* navigation = &table;
  QList<Profile> profiles;
  std::unique_ptr<sc::Container> container;
  std::vector<sc::Subscription> subscriptions;
};

// `now` is the name of the member picked at present, and leaving it out makes a group without a
// pick.
Group group(const QString& name, QList<Proxy> members, std::optional<QString> now = std::nullopt,
            GroupType type = GroupType::Selector) {
  Group g;
  g.name = name;
  g.type = type;
  g.hidden = false;
  g.all = std::move(members);
  g.now = std::move(now);
  return g;
}
Proxy proxy(const QString& name, const QString& type = QStringLiteral("Shadowsocks")) {
  return {name, type, std::nullopt, std::nullopt};
}
QStringList memberNames(const Group& g) {
  QStringList out;
  for (const auto& p : g.all) out << p.name;
  return out;
}

}  // namespace

// ---- setup inputs ----

TEST_F(ViewState, LiveFieldsGoToTheUpdateAndSetupFieldsToTheSetupPatch) {
  const auto setupChanges = observe(setupPatchProvider);
  const auto updateChanges = observe(updateParamsProvider);
  // Mode and port reach the core as a live update, so two patches give two update changes and no
  // setup change. The DNS address further down does the reverse.
  patch([](PatchClashConfig& p) { p.mode = Mode::global; });
  patch([](PatchClashConfig& p) { p.mixedPort = 7000; });
  EXPECT_EQ(*setupChanges, 0);
  EXPECT_EQ(*updateChanges, 2);
  EXPECT_EQ(container->read(updateParamsProvider).mixedPort, 7000);

  patch([](PatchClashConfig& p) { p.dns.listen = QStringLiteral("0.0.0.0:1053"); });
  EXPECT_EQ(*setupChanges, 1);
  EXPECT_EQ(*updateChanges, 2);
  EXPECT_EQ(container->read(setupPatchProvider).patchConfig.dns.listen, QStringLiteral("0.0.0.0:1053"));
}

TEST_F(ViewState, CredentialsNeedAUserName) {
  auto network = container->notifier(networkSettingProvider);
  network->update([](NetworkProps n) {
    n.authentication.enable = true;
    n.authentication.password = QStringLiteral("pw");
    return n;
  });
  // Enabled and with a password, but without a user name, nothing is sent. Once the name is "me"
  // the entry becomes "me:pw".
  EXPECT_TRUE(container->read(updateParamsProvider).authentication.isEmpty());
  network->update([](NetworkProps n) {
    n.authentication.username = QStringLiteral("me");
    return n;
  });
  EXPECT_EQ(container->read(updateParamsProvider).authentication, QStringList{QStringLiteral("me:pw")});
}

TEST_F(ViewState, TestUrlsTakeTheOperatorsOnlyWhenUsable) {
  struct Case {
    QString remote;
    QString user;
    QString effective;
  };
  const QString builtIn = panel::kDefaultTestUrl;
  // The order is the operator's address, then the user's, then the built-in one. An ftp address is
  // passed over, and the user's is taken without its blanks. An https address without a host is
  // passed over too, and with no user address the built-in one remains.
  const QList<Case> cases{
      {QStringLiteral("https://op.example/204"), QStringLiteral("http://me.example/"), QStringLiteral("https://op.example/204")},
      {QStringLiteral("ftp://op.example/204"), QStringLiteral("  http://me.example/  "), QStringLiteral("http://me.example/")},
      {QStringLiteral("https:///nohost"), QString(), builtIn},
  };
  for (const auto& c : cases) {
    RemoteConfig r;
    r.testUrl = c.remote;
    remote.config = r;
    // A fresh container reads the new remote configuration. The user's address has to be patched
    // in afterwards, since the rebuild drops it.
    start();
    patch([&](PatchClashConfig& p) { p.testUrl = c.user; });
    EXPECT_EQ(container->read(effectiveTestUrlProvider), c.effective) << c.remote.toStdString();
    EXPECT_EQ(container->read(coreOptionsProvider).testUrl, c.effective);
  }
  remote.config.reset();
}

TEST_F(ViewState, CoreOptionsFollowTheAppSettings) {
  container->notifier(appSettingProvider)->update([](AppSettingProps a) {
    a.checkCertificate = false;
    a.delayTestTimeout = 3000;
    return a;
  });
  const core::CoreOptions o = container->read(coreOptionsProvider);
  // The core's option is the opposite of the setting: checking off means skipping on.
  EXPECT_TRUE(o.skipCertVerify);
  EXPECT_EQ(o.delayTestTimeout, 3000);
  EXPECT_FALSE(o.mitmCapture);
}

TEST_F(ViewState, AProfileWithoutAScriptHasNoScriptOutbounds) {
  Profile p;
  p.id = 1;
  profiles = {p};
  start();
  // The subscription keeps this provider in use while the loop finishes its load, so the read
  // below sees the end state.
  auto sub = container->listen(scriptOutboundsProvider(1), [](const auto&, const auto&) {});
  loop->runUntilIdle();
  const auto value = container->read(scriptOutboundsProvider(1));
  // Two layers are checked: the load has ended with data, and that data is itself an empty
  // optional, which stands for no script.
  ASSERT_TRUE(value.isData());
  EXPECT_EQ(*value.valueOrNone(), std::nullopt);
}

// ---- run-time, system proxy and VPN options ----

TEST_F(ViewState, TheProxyPausesOnAnExcludedWifiOnlyWithThePermission) {
  observe(proxyStateProvider);
  // Any run time that is set marks the proxy as started. The network name and the excluded list
  // already match below, so the permission is the one condition still open.
  container->notifier(runTimeProvider)->setValue(int64_t(1000));
  container->notifier(excludeSSIDsProvider)->setValue({QStringLiteral("Cafe")});
  container->notifier(currentSSIDProvider)->setValue(QStringLiteral("Cafe"));
  loop->checkpoint();
  EXPECT_FALSE(container->read(suspendProvider)) << "without the permission the name is not known";
  container->notifier(locationPermissionsProvider)->setValue(WifiSsidPermission::granted);
  loop->checkpoint();
  EXPECT_TRUE(container->read(suspendProvider));
  // A pause shows only in the proxy state. `isStartProvider` stays true, which is how the proxy
  // can come back without a new start.
  EXPECT_FALSE(container->read(proxyStateProvider).isStart);
  EXPECT_TRUE(container->read(isStartProvider));
  // Leaving the network clears the name, which ends the pause.
  container->notifier(currentSSIDProvider)->setValue(QStringLiteral(""));
  loop->checkpoint();
  EXPECT_FALSE(container->read(suspendProvider));
  EXPECT_TRUE(container->read(proxyStateProvider).isStart);
}

TEST_F(ViewState, TheGuardIntervalIsClampedAndOnlyWhileItCanApply) {
  auto network = container->notifier(networkSettingProvider);
  auto set = [&](bool system, bool guard, int64_t duration) {
    network->update([&](NetworkProps n) {
      n.systemProxy = system;
      n.enableProxyGuard = guard;
      n.proxyGuardDuration = duration;
      return n;
    });
    loop->checkpoint();
  };
  observe(proxyGuardParamsProvider);
  set(true, true, 30);
  EXPECT_EQ(container->read(proxyGuardParamsProvider), std::nullopt) << "the proxy is stopped";
  // Zero is enough to count as running: what matters is that a run time exists, not its size.
  container->notifier(runTimeProvider)->setValue(int64_t(0));
  // The interval is held between 5 and 600: 1 becomes 5, 3600 becomes 600 and 42 stays. With
  // either switch off there are no parameters at all.
  const QList<std::tuple<bool, bool, int64_t, std::optional<int64_t>>> cases{
      {true, true, 1, 5}, {true, true, 3600, 600}, {true, true, 42, 42}, {false, true, 30, {}}, {true, false, 30, {}}};
  for (const auto& [system, guard, duration, interval] : cases) {
    set(system, guard, duration);
    const auto params = container->read(proxyGuardParamsProvider);
    EXPECT_EQ(params ? std::optional(params->interval) : std::nullopt, interval) << duration;
  }
}

TEST_F(ViewState, ConnectingIsHeldOnScreenAndDisconnectedShowsAtOnce) {
  auto status = container->notifier(coreStatusProvider);
  status->setValue(CoreStatus::disconnected);
  observe(heldCoreStatusProvider);
  status->setValue(CoreStatus::connecting);
  loop->checkpoint();
  // The core connects 300 ms after it began connecting, too early to show.
  loop->advance(300);
  status->setValue(CoreStatus::connected);
  loop->checkpoint();
  EXPECT_EQ(container->read(heldCoreStatusProvider), CoreStatus::connecting);
  // This makes 1499 ms since connecting began, and the next step reaches 1500, when the held
  // status gives way to the real one.
  loop->advance(1199);
  EXPECT_EQ(container->read(heldCoreStatusProvider), CoreStatus::connecting);
  loop->advance(1);
  EXPECT_EQ(container->read(heldCoreStatusProvider), CoreStatus::connected);

  status->setValue(CoreStatus::connecting);
  loop->checkpoint();
  // Unlike a connection, a disconnection does not wait for the hold.
  status->setValue(CoreStatus::disconnected);
  loop->checkpoint();
  EXPECT_EQ(container->read(heldCoreStatusProvider), CoreStatus::disconnected);
  // Goes well past the hold time, so a timer left over from the connecting status would show
  // itself by changing the value.
  loop->advance(2000);
  EXPECT_EQ(container->read(heldCoreStatusProvider), CoreStatus::disconnected) << "the cancelled hold stays quiet";
}

// ---- tray ----

TEST_F(ViewState, TheTrayListsBindableRegisteredHotKeys) {
  auto binding = [](HotAction a, std::optional<int64_t> key, OrderedSet<KeyboardModifier> mods) {
    HotKeyAction h;
    h.action = a;
    h.key = key;
    h.modifiers = std::move(mods);
    return h;
  };
  OrderedMap<HotAction, QString> failed;
  failed.insert(HotAction::tun, QStringLiteral("taken"));
  // `view` falls out for want of a modifier, `mode` because caps lock alone does not count as one,
  // and `tun` because its registration failed. The two `start` bindings share one entry, so one
  // key is left, with the code 70.
  const auto keys = trayHotKeysOf(
      {binding(HotAction::start, 65, {KeyboardModifier::control}), binding(HotAction::view, 66, {}),
       binding(HotAction::mode, 67, {KeyboardModifier::capsLock}), binding(HotAction::tun, 68, {KeyboardModifier::alt}),
       binding(HotAction::start, 70, {KeyboardModifier::shift})},
      failed);
  ASSERT_EQ(keys.size(), 1);
  EXPECT_EQ(keys.value(HotAction::start).key, 70) << "a later binding replaces an earlier one";
}

TEST_F(ViewState, TheTrayChangesOnlyWithWhatItShows) {
  const auto told = observe(trayStateProvider);
  loop->checkpoint();
  // All conditions for a pause are met except that no run time is set.
  container->notifier(excludeSSIDsProvider)->setValue({QStringLiteral("Cafe")});
  container->notifier(currentSSIDProvider)->setValue(QStringLiteral("Cafe"));
  container->notifier(locationPermissionsProvider)->setValue(WifiSsidPermission::granted);
  loop->checkpoint();
  EXPECT_FALSE(container->read(trayStateProvider).suspended) << "a stopped proxy is never paused";
  patch([](PatchClashConfig& p) { p.logLevel = LogLevel::debug; });
  patch([](PatchClashConfig& p) { p.dns.listen = QStringLiteral("x"); });
  container->notifier(groupsProvider)->setValue({group("G", {proxy("a"), proxy("b")}, QStringLiteral("a"))});
  loop->checkpoint();
  // Counting starts here, so the changes made while preparing the groups do not matter.
  const int before = *told;
  // Same group and members with another pick: the tray state compares equal, so observers hear
  // nothing.
  container->notifier(groupsProvider)->setValue({group("G", {proxy("a"), proxy("b")}, QStringLiteral("b"))});
  loop->checkpoint();
  EXPECT_EQ(*told, before) << "the core's pick is not shown in the tray";
  // The mode is part of what the tray shows, and one patch leads to exactly one change.
  patch([](PatchClashConfig& p) { p.mode = Mode::global; });
  EXPECT_EQ(*told, before + 1);
}

// ---- navigation ----

TEST_F(ViewState, TheLayoutOffersThePagesTheSwitchesAllow) {
  auto labels = [](const QList<NavigationItem>& items) {
    QList<PageLabel> out;
    for (const auto& i : items) out << i.label;
    return out;
  };
  observe(navigationStateProvider);
  auto size = container->notifier(viewSizeProvider);
  size->setValue(ViewSize{600, 400});
  loop->checkpoint();
  EXPECT_EQ(labels(container->read(navigationStateProvider).navigationItems),
            (QList<PageLabel>{PageLabel::dashboard, PageLabel::profiles, PageLabel::plans, PageLabel::profile}))
      << "no remote configuration: plans shown, more hidden";

  // With these values the operator's configuration takes plans out of the list and puts the more
  // page in.
  RemoteConfig r;
  r.store = 0;
  r.more = QStringLiteral("links");
  remote.config = r;
  // The rebuild reads the new configuration but ends the earlier observation and forgets the
  // window size, so both are set up again.
  start();
  observe(navigationStateProvider);
  container->notifier(viewSizeProvider)->setValue(ViewSize{601, 400});
  // Picks a page that the new layout leaves out, to force the fallback to index 0.
  container->notifier(currentPageLabelProvider)->setValue(PageLabel::plans);
  loop->checkpoint();
  const NavigationState s = container->read(navigationStateProvider);
  EXPECT_EQ(labels(s.navigationItems),
            (QList<PageLabel>{PageLabel::dashboard, PageLabel::profiles, PageLabel::more, PageLabel::profile}));
  EXPECT_EQ(s.pageLabel, PageLabel::dashboard) << "a page the layout does not offer falls back to the first";
  EXPECT_EQ(s.currentIndex, 0);
  EXPECT_EQ(labels(container->read(moreToolsSelectorStateProvider).navigationItems),
            (QList<PageLabel>{PageLabel::requests, PageLabel::resources}))
      << "logs are off";
  remote.config.reset();
}

// What shows the profiles page (the add-profile roads) shows it in every layout, and it is no
// more tool: it never falls back to the first page.
TEST_F(ViewState, TheProfilesPageShowsInEveryLayout) {
  observe(navigationStateProvider);
  // The widths lie on both sides of the step between 600 and 601, with a narrow and a wide one
  // beyond it.
  for (double width : {420.0, 600.0, 601.0, 1280.0}) {
    SCOPED_TRACE(width);
    container->notifier(viewSizeProvider)->setValue(ViewSize{width, 700});
    container->notifier(currentPageLabelProvider)->setValue(PageLabel::profiles);
    loop->checkpoint();
    const NavigationState s = container->read(navigationStateProvider);
    EXPECT_EQ(s.pageLabel, PageLabel::profiles);
    EXPECT_EQ(s.currentIndex, 1);
    for (const NavigationItem& i : container->read(moreToolsSelectorStateProvider).navigationItems)
      EXPECT_NE(i.label, PageLabel::profiles);
    // Moves away again, so the next width has to select the profiles page anew and cannot pass on
    // a leftover state.
    container->notifier(currentPageLabelProvider)->setValue(PageLabel::dashboard);
    loop->checkpoint();
  }
}

TEST_F(ViewState, WithoutATableThePageShownIsTheCurrentOne) {
  // `SetUp` has already built a container with the table, so the null pointer only takes effect
  // through another `start`. With no list of pages to check against, the chosen page is shown as
  // it is.
  navigation = nullptr;
  start();
  container->notifier(currentPageLabelProvider)->setValue(PageLabel::plans);
  EXPECT_TRUE(container->read(currentNavigationItemsStateProvider).value.isEmpty());
  EXPECT_EQ(container->read(shownPageLabelProvider), PageLabel::plans);
}

TEST_F(ViewState, TheDashboardIsActiveOnlyFocusedAndShown) {
  observe(dashboardUiActiveProvider);
  EXPECT_TRUE(container->read(dashboardUiActiveProvider));
  container->notifier(currentPageLabelProvider)->setValue(PageLabel::profile);
  loop->checkpoint();
  EXPECT_FALSE(container->read(dashboardUiActiveProvider));
  // The page goes back to the dashboard before the focus is taken away, so the focus alone can
  // explain the result.
  container->notifier(currentPageLabelProvider)->setValue(PageLabel::dashboard);
  container->notifier(desktopWindowFocusedProvider)->setFocused(false);
  loop->checkpoint();
  EXPECT_FALSE(container->read(dashboardUiActiveProvider));
}

// ---- proxies view ----

TEST_F(ViewState, HidingTimedOutMembersKeepsThePickGroupsAndBuiltInExits) {
  const QString url = QStringLiteral("http://t/");
  // Covers each reason to keep a member: "ok" answered, "untested" has no entry, "Sub" is a group,
  // "REJECT" is a built-in exit, and "pick" is the group's choice in spite of its failed test.
  // "slow" and "dead" have no such reason.
  const QList<Group> core{
      group("G", {proxy("slow"), proxy("ok"), proxy("dead"), proxy("untested"), proxy("Sub", "Selector"),
                  proxy("REJECT", "Reject"), proxy("pick")},
            QStringLiteral("pick")),
      group("Sub", {proxy("x")}), group("AllDead", {proxy("d1"), proxy("d2")})};
  // Delays are looked up by test address first and then by member name, so an entry under another
  // address would not count here.
  DelayMap delays;
  OrderedMap<QString, std::optional<int64_t>> perProxy;
  perProxy.insert("slow", 0);
  // A positive delay counts as an answer. Zero and -1 both lead to hiding: "slow" and "dead" go,
  // and so would "d1" and "d2" if their group had anything else to show.
  perProxy.insert("ok", 120);
  perProxy.insert("dead", -1);
  perProxy.insert("pick", -1);
  perProxy.insert("REJECT", -1);
  perProxy.insert("d1", -1);
  perProxy.insert("d2", 0);
  delays.insert(url, perProxy);
  const QList<Group> shown = computeHideTimeout(core, url, delays, core, {});
  EXPECT_EQ(memberNames(shown[0]), (QStringList{"ok", "untested", "Sub", "REJECT", "pick"}));
  EXPECT_EQ(memberNames(shown[2]), (QStringList{"d1", "d2"})) << "a group with nothing left keeps all";

  // A shown group the full list does not hold still keeps the pick it names itself.
  const QList<Group> alone{group("Lone", {proxy("dead"), proxy("pick"), proxy("ok")}, QStringLiteral("pick"))};
  // "dead" and "pick" both failed, but the pick stays because the shown group itself names it,
  // although `core` has no group called "Lone".
  EXPECT_EQ(memberNames(computeHideTimeout(core, url, delays, alone, {})[0]), (QStringList{"pick", "ok"}));
}

// Only the delay snapshot lags behind its input: however large the set, the visible groups follow
// each finished batch at once, with no earlier result kept in the meantime.
TEST_F(ViewState, LargeSetsFollowEachBatchAtOnce) {
  ProxiesStyleProps style;
  style.hideTimeoutProxies = true;
  // The style is overridden before the groups arrive, so hiding is in force from the first value
  // on.
  start({sc::overrideWithValue(proxiesStyleSettingProvider, style)});
  QList<Proxy> members;
  for (int i = 0; i < 1000; ++i) members << proxy(QStringLiteral("p%1").arg(i));
  container->notifier(groupsProvider)->setValue({group("A", members), group("B", members), group("C", members)});
  QList<qsizetype> shown;  // the first group's member count at every published change
  subscriptions.push_back(container->listen(visibleGroupsStateProvider, [&](const auto&, const GroupsState& next) {
    shown << next.value.value(0).all.size();
  }));
  EXPECT_EQ(container->read(visibleGroupsStateProvider).value.value(0).all.size(), 1000);
  // The batches have to be recorded under the address that the view resolves, or the delays would
  // never match.
  const QString url = container->read(realTestUrlProvider(std::nullopt));
  // Sets one value for the members from `from` up to but not including `to`.
  auto batch = [&](int from, int to, std::optional<int64_t> value) {
    QList<core::Delay> delays;
    for (int i = from; i < to; ++i) delays << core::Delay{QStringLiteral("p%1").arg(i), url, value};
    container->notifier(delayDataSourceProvider)->setDelays(delays);
  };

  // Delays arriving during a batch change nothing; its end shows them.
  batch(0, 500, -1);
  EXPECT_EQ(container->read(visibleGroupsStateProvider).value.value(0).all.size(), 1000);
  // Raising the sort number marks the end of a batch. Only then does the view take over the
  // delays: 500 of 1000 timed out, so 500 remain.
  container->notifier(sortNumProvider)->add();
  EXPECT_EQ(container->read(visibleGroupsStateProvider).value.value(0).all.size(), 500);
  // The next batch: p0-p499 answer, p500-p899 time out.
  batch(0, 500, 100);
  // Of the 1000 members p0 to p499 are back, p500 to p899 are hidden and p900 to p999 were never
  // tested, which leaves 500 + 100 = 600 with p999 still last.
  batch(500, 900, -1);
  container->notifier(sortNumProvider)->add();
  const GroupsState now = container->read(visibleGroupsStateProvider);
  ASSERT_EQ(now.value.size(), 3);
  EXPECT_EQ(now.value[0].all.size(), 600);
  EXPECT_EQ(now.value[0].all.last().name, QStringLiteral("p999"));
  loop->runUntilIdle();
  // Exactly one change for each finished batch: none while delays were arriving, and none that
  // came late once the loop had drained.
  EXPECT_EQ(shown, (QList<qsizetype>{500, 600}));
}

TEST_F(ViewState, SearchNeedsEveryTermInTheNameOrTheType) {
  container->notifier(groupsProvider)->setValue(
      {group("G", {proxy("Tokyo 1", "Trojan"), proxy("Tokyo 2", "Vmess"), proxy("Osaka", "Trojan")}),
       group("H", {proxy("Paris", "Vless")})});
  struct Case {
    QString text;
    QList<QStringList> members;
  };
  // Blanks separate the terms, and case does not matter. "tokyo TROJAN" finds Tokyo 1 by its name
  // and its type, while Tokyo 2 and Osaka each miss one term. A group without a match disappears,
  // and a blank search keeps everything.
  const QList<Case> cases{{QStringLiteral("   "), {{"Tokyo 1", "Tokyo 2", "Osaka"}, {"Paris"}}},
                          {QStringLiteral("tokyo TROJAN"), {{"Tokyo 1"}}},
                          {QStringLiteral("vless"), {{"Paris"}}}};
  for (const auto& c : cases) {
    const GroupsState found = container->read(filterGroupsStateProvider(c.text));
    QList<QStringList> got;
    for (const auto& g : found.value) got << memberNames(g);
    EXPECT_EQ(got, c.members) << c.text.toStdString();
  }
}

TEST_F(ViewState, DelayLookupsFollowThePickAndTheOperatorsTestUrl) {
  container->notifier(groupsProvider)->setValue(
      {group("G", {proxy("a"), proxy("b")}, QStringLiteral("b"), GroupType::URLTest)});
  const QString user = QStringLiteral("http://user.example/");
  patch([&](PatchClashConfig& p) { p.testUrl = user; });
  // Proxy "b" has one delay for each of two addresses, so the number read back tells which address
  // was used.
  container->notifier(delayDataSourceProvider)->setDelays({{"b", user, 80}, {"b", "https://op.example/", 40}});
  EXPECT_EQ(container->read(delayProvider(DelayKey{QStringLiteral("G"), std::nullopt})), 80)
      << "a group shows the delay of the proxy it resolves to";
  // The pending test is filed under the proxy "b", yet asking for the group "G" finds it, since
  // the group is resolved to its pick first.
  container->notifier(pendingDelayTestsProvider)->apply({delayTestKey(user, "b")});
  EXPECT_EQ(container->read(delayTestPhaseProvider(DelayKey{QStringLiteral("G"), std::nullopt})),
            DelayTestPhase::queued);

  RemoteConfig r;
  r.testUrl = QStringLiteral("https://op.example/");
  remote.config = r;
  // The provider has kept the earlier answer, and changing `remote` does not reach it.
  // Invalidating makes it ask again.
  container->invalidate(remoteConfigProvider);
  // Even when the user's address is asked for by name, the operator's takes its place, so the
  // delay is 40 and not 80.
  EXPECT_EQ(container->read(delayProvider(DelayKey{QStringLiteral("G"), user})), 40);
  EXPECT_EQ(container->read(realTestUrlProvider(user)), QStringLiteral("https://op.example/"));
  remote.config.reset();
}

TEST_F(ViewState, TabsAndTheUpdateTrigger) {
  Profile p;
  p.id = 3;
  p.currentGroupName = QStringLiteral("G");
  profiles = {p};
  // The profile has to be in `profiles` before this call, and the overridden id makes it the
  // current one, which supplies the group name for the tabs.
  start({sc::overrideWithValue(currentProfileIdProvider, std::optional<int64_t>(3))});
  container->notifier(groupsProvider)->setValue({group("G", {proxy("a")}), group("H", {proxy("b")})});
  const auto tabChanges = observe(proxiesTabControllerStateProvider);
  observe(currentGroupDelayTestingProvider);
  const ProxiesTabControllerState tabs = container->read(proxiesTabControllerStateProvider);
  EXPECT_EQ(tabs.groupNames, (QStringList{"G", "H"}));
  EXPECT_EQ(tabs.currentGroupName, QStringLiteral("G"));
  // Only a member is added. The tab state holds group names, which are the same, so it compares
  // equal and is not announced.
  container->notifier(groupsProvider)->setValue({group("G", {proxy("a"), proxy("c")}), group("H", {proxy("b")})});
  loop->checkpoint();
  EXPECT_EQ(*tabChanges, 0) << "new members leave the tabs alone";

  EXPECT_FALSE(container->read(currentGroupDelayTestingProvider));
  // The group under test is also the current profile's group, which is why the flag for the
  // current group turns on.
  container->notifier(delayTestingGroupsProvider)->start(QStringLiteral("G"));
  loop->checkpoint();
  EXPECT_TRUE(container->read(currentGroupDelayTestingProvider));

  const auto triggers = observe(needUpdateGroupsProvider);
  // The page change and the sort step are made before a single checkpoint, so observers are told
  // once with both already in place.
  container->notifier(currentPageLabelProvider)->setValue(PageLabel::proxies);
  container->notifier(sortNumProvider)->add();
  loop->checkpoint();
  EXPECT_EQ(*triggers, 1);
  EXPECT_EQ(container->read(needUpdateGroupsProvider), (UpdateGroupsTrigger{true, 1, ProxiesSortType::none}));
}

// ---- colours ----

TEST_F(ViewState, TheOperatorsColourReplacesOnlyTheFactoryOne) {
  observe(effectivePrimaryColorProvider);
  auto theme = container->notifier(themeSettingProvider);
  theme->update([](ThemeProps t) {
    // This is the factory colour, which counts as no choice of the user's and so gives way to the
    // operator's.
    t.primaryColor = 0xFF007AFF;
    return t;
  });
  RemoteConfig r;
  r.primaryColor = QStringLiteral("#12ab34");
  remote.config = r;
  container->invalidate(remoteConfigProvider);
  EXPECT_EQ(container->read(effectivePrimaryColorProvider), 0xFF12AB34u) << "six digits: fully opaque";
  // Any other colour is the user's own choice and wins over the operator's.
  theme->update([](ThemeProps t) {
    t.primaryColor = 0xFF00FF00;
    return t;
  });
  EXPECT_EQ(container->read(effectivePrimaryColorProvider), 0xFF00FF00u);
  // Having no colour is also a choice: the operator's does not fill the gap.
  theme->update([](ThemeProps t) {
    t.primaryColor.reset();
    return t;
  });
  EXPECT_EQ(container->read(effectivePrimaryColorProvider), std::nullopt);

  DynamicColors system;
  system.accentColor = 0xFF000001;
  system.darkSeed = 0xFF000002;
  container->notifier(dynamicColorProvider)->setValue(system);
  // Neither the request nor the setting holds a colour now, so the seed comes from the system's
  // colours.
  EXPECT_EQ(container->read(genColorSchemeProvider(ColorSchemeRequest{Brightness::dark, {}, {}})).seed, 0xFF000002u);
  EXPECT_EQ(container->read(genColorSchemeProvider(ColorSchemeRequest{Brightness::light, {}, {}})).seed, 0xFF000001u)
      << "no light seed: the accent";
  // A colour in the request itself is used before the system's, and the request's black flag is
  // passed through.
  const ColorSchemeKey black = container->read(genColorSchemeProvider(ColorSchemeRequest{Brightness::dark, 0xFF0000FFu, true}));
  EXPECT_EQ(black.seed, 0xFF0000FFu);
  EXPECT_TRUE(black.pureBlack);
  remote.config.reset();
}

TEST_F(ViewState, SystemThemeModeFollowsTheSystemBrightness) {
  observe(currentBrightnessProvider);
  container->notifier(systemBrightnessProvider)->setValue(Brightness::light);
  EXPECT_EQ(container->read(currentBrightnessProvider), Brightness::light);
  container->notifier(themeSettingProvider)->update([](ThemeProps t) {
    t.themeMode = ThemeMode::dark;
    return t;
  });
  // The system still reports light, but a fixed dark mode no longer follows it.
  container->notifier(systemBrightnessProvider)->setValue(Brightness::light);
  EXPECT_EQ(container->read(currentBrightnessProvider), Brightness::dark);
}

