// The main cards: the traffic beat, the status card and its start toggle, the outbound mode, the
// takeover switches, the intranet IP card, the speed pill and the proxy selector.
#include "platform/base/time_text.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/shapes/shapes.h"
#include "tessel_ui/theme/theme.h"
#include "tests/verdane/ui/cut_texts.h"
#include "tests/verdane/views/dashboard/harness.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_core.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/subscription_check.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/view_proxies.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/checks_services.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/runtime_options.h"
#include "verdane/views/dashboard/widgets/current_outbound.h"
#include "verdane/views/dashboard/widgets/intranet_ip.h"
#include "verdane/views/dashboard/widgets/network_speed.h"
#include "verdane/views/dashboard/widgets/outbound_mode.h"
#include "verdane/views/dashboard/widgets/proxy_selector.h"
#include "verdane/views/dashboard/widgets/speed_pill.h"
#include "verdane/views/dashboard/widgets/takeover.h"
#include "verdane/views/dashboard/widgets/traffic_beat.h"

#include <gtest/gtest.h>
#include <cmath>
#include <map>

namespace ks::views {
namespace {
using tk::mk;
using tk::test::Tester;

Traffic sample(double up, double down) {
  Traffic t;
  t.up = up;
  t.down = down;
  return t;
}

TEST(TrafficBeat, HoldsTheNewestUpdateUntilTheNextSampleTheStopOrTheFallback) {
  rt::TestLoop loop;
  sc::Container root({sc::overrideWithValue(runTimeProvider, std::optional<int64_t>(1'000'000))});
  std::vector<int> shown;
  {
    TrafficBeat beat(root);
    beat.showOnBeat([&] { shown.push_back(1); });  // the first shows at once, even while running
    EXPECT_EQ(shown, std::vector<int>{1});
    beat.showOnBeat([&] { shown.push_back(2); });
    beat.showOnBeat([&] { shown.push_back(3); });
    EXPECT_TRUE(beat.holding());
    root.notifier(trafficsProvider)->addTraffic(sample(1, 2));
    loop.checkpoint();
    EXPECT_EQ(shown, (std::vector<int>{1, 3}));  // only the newest, at the sample
    beat.showOnBeat([&] { shown.push_back(4); });
    loop.advance(1499);
    EXPECT_EQ(shown.size(), 2u);
    loop.advance(1);
    EXPECT_EQ(shown, (std::vector<int>{1, 3, 4}));  // the fallback
    beat.showOnBeat([&] { shown.push_back(5); });
    root.notifier(runTimeProvider)->setValue(std::nullopt);  // the proxy stops
    loop.checkpoint();
    EXPECT_EQ(shown, (std::vector<int>{1, 3, 4, 5}));
    beat.showOnBeat([&] { shown.push_back(6); });  // stopped: at once
    EXPECT_EQ(shown.back(), 6);
    root.notifier(runTimeProvider)->setValue(2'000'000);
    loop.checkpoint();
    beat.showOnBeat([&] { shown.push_back(7); });
  }
  loop.advance(2000);  // disposed while holding: never runs
  EXPECT_EQ(shown.back(), 6);
}

TEST(DashboardTexts, RunTimeSpeedsCopyTextAndTurns) {
  EXPECT_EQ(getTimeText(std::nullopt), "00:00:00");
  EXPECT_EQ(getTimeText(int64_t(3723) * 1000), "01:02:03");
  EXPECT_EQ(getTimeText(int64_t(1000) * 3600 * 1000), "999:59:59");
  // The clock as the run action publishes it: 3,723 s after the start, in milliseconds.
  EXPECT_EQ(getTimeText(nextRunTime(std::nullopt, int64_t(3723) * 1'000'000)), "01:02:03");
  EXPECT_EQ(getTimeText(nextRunTime(int64_t(3722) * 1000, int64_t(3723) * 1'000'000)), "01:02:03");
  EXPECT_EQ(speedText(1536), "1.5KB/s");
  EXPECT_EQ(speedText(1048576), "1MB/s");
  EXPECT_EQ(speedText(0), "0B/s");
  EXPECT_EQ(intranetCopyText(std::nullopt, true, 7890), std::nullopt);
  EXPECT_EQ(intranetCopyText(QString(), true, 7890), std::nullopt);
  EXPECT_EQ(intranetCopyText(QStringLiteral("192.168.1.5"), true, 7890), QStringLiteral("192.168.1.5:7890"));
  EXPECT_EQ(intranetCopyText(QStringLiteral("192.168.1.5"), false, 7890), QStringLiteral("192.168.1.5"));
  EXPECT_DOUBLE_EQ(badgeRestingTurn(0.1), 0.25);
  EXPECT_DOUBLE_EQ(badgeRestingTurn(0.5), 0.5);
  EXPECT_DOUBLE_EQ(badgeRestingTurn(0.76), 1);
  EXPECT_EQ(shownOutboundMode(Mode::direct), Mode::rule);  // direct selects no segment of its own
  EXPECT_EQ(shownOutboundMode(Mode::global), Mode::global);
  const TakeoverMetrics compact = takeoverTileMetrics(DashboardDensity::compact);
  EXPECT_FALSE(compact.subtitle);
  EXPECT_EQ(compact.titleStart, 20);
  EXPECT_EQ(takeoverTileMetrics(DashboardDensity::mobile).titleStart, 22);
}

Group group(QString name, GroupType type, QStringList members, std::optional<QString> now) {
  Group g;
  g.hidden = false;  // the core reports the flag of every group
  g.name = std::move(name);
  g.type = type;
  for (const QString& m : members) {
    Proxy p;
    p.name = m;
    g.all.append(p);
  }
  g.now = std::move(now);
  return g;
}

TEST(ProxySelector, ChoosesTheMainGroupAndNamesItsPick) {
  EXPECT_EQ(mainProxyGroupName({"Auto", "Proxy", "my-global-set"}), QStringLiteral("my-global-set"));
  EXPECT_EQ(mainProxyGroupName({"Auto", "GLOBAL"}), QStringLiteral("GLOBAL"));
  EXPECT_EQ(mainProxyGroupName({"Auto", "Proxy"}), QStringLiteral("Auto"));
  EXPECT_EQ(mainProxyGroupName({}), std::nullopt);
  const QList<Group> groups{group("GLOBAL", GroupType::Selector, {"Auto", "HK"}, QStringLiteral("Auto")),
                            group("Auto", GroupType::URLTest, {"HK", "JP"}, QStringLiteral("JP")),
                            group("Pick", GroupType::Selector, {"HK", "JP"}, QStringLiteral("HK"))};
  OrderedMap<QString, QString> picks;
  struct Case {
    const char* group;
    std::vector<std::pair<QString, QString>> picks;
    ProxySelection want;
  };
  const std::vector<Case> cases{
      {"Pick", {}, {QStringLiteral("HK"), QStringLiteral("HK"), false}},                            // the core's pick
      {"Pick", {{"Pick", "JP"}}, {QStringLiteral("JP"), QStringLiteral("JP"), false}},              // the stored pick wins
      {"Auto", {{"Auto", "HK"}}, {QStringLiteral("HK"), QStringLiteral("HK"), false}},              // fixed URL test
      {"GLOBAL", {}, {QStringLiteral("Auto"), QStringLiteral("JP"), true}},                          // inner pick
      {"GLOBAL", {{"Auto", "Auto"}}, {QStringLiteral("Auto"), QStringLiteral("Auto"), false}},      // inner equals outer
  };
  for (const Case& c : cases) {
    OrderedMap<QString, QString> m;
    for (const auto& [k, v] : c.picks) m.insert(k, v);
    EXPECT_EQ(proxySelectionOf(groups, m, QString(c.group), true), c.want) << c.group;
  }
  EXPECT_EQ(proxySelectionOf(groups, picks, QStringLiteral("Pick"), false), ProxySelection{});
}

// The label by members and readiness: ready without members asks for an update of the nodes,
// whatever the status message; not ready shows the message, else "Invalid subscription"; a long
// pick stays on one line, cut.
TEST(ProxySelector, TheLabelFollowsMembersAndReadiness) {
  const QString longName = QStringLiteral("Hong Kong 01 | IPLC | dedicated line for streaming and games");
  const QList<Group> groups{group("GLOBAL", GroupType::Selector, {longName}, longName)};
  struct Case {
    bool hasProxies, ready;
    std::optional<QString> message;
    QString want;
  };
  const Case cases[] = {
      {false, true, QStringLiteral("Download failed"), QStringLiteral("Click to update nodes")},
      {false, true, std::nullopt, QStringLiteral("Click to update nodes")},
      {false, false, QStringLiteral("Download failed"), QStringLiteral("Download failed")},
      {false, false, std::nullopt, QStringLiteral("Invalid subscription")},
      {true, true, std::nullopt, longName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want.toStdString());
    sc::Container root({sc::overrideWithValue(groupsProvider, groups),
                        sc::overrideWithValue(selectedMapProvider, OrderedMap<QString, QString>{})});
    Tester t({420, 120});
    auto card = mk<ProxySelectorCard>();
    card->groupName = QStringLiteral("GLOBAL");
    card->hasProxies = c.hasProxies;
    card->ready = c.ready;
    card->message = c.message;
    t.pumpView(testing::host(mk<tk::SizedBox>(400, -1, card), &root));
    t.pump(tk::ms(16));
    ASSERT_TRUE(t.exists(tk::test::byText(c.want)));
    const tk::Rect label = t.globalRect(tk::test::byText(c.want));
    EXPECT_LT(label.height(), 30) << "one line";
    EXPECT_LE(label.right, 400);
    if (c.hasProxies) testing::saveToGallery(t.renderToImage(), "proxy_selector_long_pick");
  }
}

// While the subscription is still being checked: a ready block (the subscription profile with a
// link, or an active plan, before any group) asks for an update of the nodes; only a block that is
// not ready and has no status yet holds the neutral text, and a known status is shown at once.
TEST(ProxySelector, ACheckStillRunningHidesOnlyAnUnknownFailure) {
  Profile link;
  link.id = 999999;
  link.url = QStringLiteral("https://panel.example/sub");
  Profile local;
  local.id = 999999;  // the reserved id without a link is not a subscription
  struct Case {
    const char* name;
    bool pending;
    QList<Profile> profiles;
    SubscriptionStatus status;
    QString want;
  };
  const Case cases[] = {
      {"subscription profile", true, {link}, {}, QStringLiteral("Click to update nodes")},
      {"active plan", true, {}, {true, std::nullopt}, QStringLiteral("Click to update nodes")},
      {"nothing known yet", true, {local}, {}, QStringLiteral("Loading…")},
      {"a known failure", true, {}, {false, QStringLiteral("Plan expired")}, QStringLiteral("Plan expired")},
      {"check over", false, {}, {}, QStringLiteral("Invalid subscription")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    sc::Container root({sc::overrideWithValue(groupsProvider, QList<Group>{}),
                        sc::overrideWithValue(profilesProvider, k.profiles),
                        sc::overrideWithValue(currentProfileProvider, std::optional<Profile>{})});
    root.notifier(subscriptionCheckPendingProvider)->setValue(k.pending);
    root.notifier(subscriptionStatusProvider)->setState(k.status);
    Tester t({420, 120});
    t.pumpView(testing::host(mk<tk::SizedBox>(400, -1, mk<ProxySelector>()), &root));
    t.pump(tk::ms(16));
    EXPECT_TRUE(t.exists(tk::test::byText(k.want)));
  }
}

// The exit IP probe without a core, holding a fixed entry.
class FixedProbe final : public OutboundIpProbe {
 public:
  explicit FixedProbe(State s) : fixed(std::move(s)) {}
  State fixed;
  State build(sc::Ref) override { return fixed; }
  int refreshes = 0;

 protected:
  QCoro::Task<Answers> probe(QString, RouteState) override {
    ++refreshes;
    co_return Answers{};
  }
  void wireInputs(sc::Ref) override {}
};

struct OutboundCase {
  const char* name;
  bool running = false, suspended = false, profiles = true, hideIp = false;
  std::optional<IpInfo> ip = std::nullopt;
  ProbePhase phase = ProbePhase::empty;
};

sc::Container* outboundContainer(const OutboundCase& c, std::vector<sc::Override> extra = {}) {
  RoutedProbeState<QString, IpInfo> state;
  ProbeEntry<IpInfo, RouteStamp> entry;
  entry.phase = c.phase;
  entry.value = c.ip;
  state.entries.insert(QString(), entry);
  AppSettingProps app;
  app.hideIp = c.hideIp;
  QList<Profile> profiles;
  if (c.profiles) profiles.append(Profile{});
  std::vector<sc::Override> overrides{
      sc::overrideWith(outboundIpProbeProvider, [state] { return std::make_shared<FixedProbe>(state); }),
      sc::overrideWithValue(isStartProvider, c.running), sc::overrideWithValue(suspendProvider, c.suspended),
      sc::overrideWithValue(runTimeProvider, c.running ? std::optional<int64_t>(int64_t(3723) * 1000) : std::nullopt),
      sc::overrideWithValue(appSettingProvider, app), sc::overrideWithValue(profilesProvider, profiles)};
  for (sc::Override& o : extra) overrides.push_back(std::move(o));
  return new sc::Container(std::move(overrides));
}

TEST(CurrentOutboundCard, ShowsEachStateInItsColoursAndTexts) {
  const std::vector<OutboundCase> cases{
      {"stopped", false, false, true, false, std::nullopt, ProbePhase::empty},
      {"no-profile", false, false, false, false, std::nullopt, ProbePhase::empty},
      {"running", true, false, true, false, IpInfo{"203.0.113.7", "jp"}, ProbePhase::fresh},
      {"suspended", true, true, true, false, IpInfo{"203.0.113.7", "jp"}, ProbePhase::fresh},
      {"failed", true, false, true, false, std::nullopt, ProbePhase::failed},
      {"hidden-ip", true, false, true, true, IpInfo{"203.0.113.7", ""}, ProbePhase::fresh},
  };
  for (const auto& c : cases) {
    std::unique_ptr<sc::Container> root(outboundContainer(c));
    for (auto density : {DashboardDensity::mobile, DashboardDensity::standard}) {
      testing::HostOptions o;
      o.density = density;
      Tester t({480, 320});
      t.binding().enableSemantics(true);
      const double w = density == DashboardDensity::mobile ? 420 : 440;
      const double h = density == DashboardDensity::mobile ? -1 : 208;
      t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(20), mk<tk::SizedBox>(w, h, mk<CurrentOutboundCard>())), root.get(), o));
      t.pump(tk::ms(700));
      const QString name = QStringLiteral("outbound-%1-%2").arg(c.name, density == DashboardDensity::mobile ? "mobile" : "standard");
      QImage img = t.renderToImage();
      testing::saveToGallery(img, name);
      for (auto& e : t.takeErrors()) ADD_FAILURE() << name.toStdString() << ": " << e.message.toStdString();
      const auto scheme = testing::pinnedTheme(tessel::Brightness::light)->colorScheme();
      const QString chip = c.suspended ? "Suspended…" : c.running ? "Running" : "Not running";
      EXPECT_TRUE(t.exists(tk::test::byText(chip))) << name.toStdString();
      EXPECT_EQ(t.exists(tk::test::byText("—")), !c.running || c.suspended) << name.toStdString();
      EXPECT_EQ(t.exists(tk::test::byText("01:02:03")), c.running && !c.suspended) << name.toStdString();
      if (c.ip) { EXPECT_TRUE(t.exists(tk::test::byText(c.hideIp ? "*****" : c.ip->ip))) << name.toStdString(); }
      EXPECT_EQ(t.exists(tk::test::byText("Check failed")), c.phase == ProbePhase::failed) << name.toStdString();
      EXPECT_EQ(t.exists(tk::test::byText("Tap the icon to retry")), c.phase == ProbePhase::failed);
      if (c.ip && !c.ip->countryCode.isEmpty()) { EXPECT_TRUE(t.exists(tk::test::byText("JP"))); }
      // The toggle: its label, and primary fill only with a profile.
      const QString label = c.suspended ? "Suspended…" : c.running ? "Stop" : "Start";
      std::function<tk::SemanticsNode*(tk::SemanticsNode*)> button = [&](tk::SemanticsNode* n) -> tk::SemanticsNode* {
        if (!n) return nullptr;
        if (n->config.isButton && n->config.label == label) return n;
        for (auto& ch : n->children) {
          if (auto* f = button(ch.get())) return f;
        }
        return nullptr;
      };
      tk::SemanticsNode* node = button(t.binding().semantics()->root());
      ASSERT_TRUE(node) << name.toStdString();
      EXPECT_EQ(node->config.isEnabled, std::optional<bool>(c.profiles));
      const tk::Rect toggle = t.globalRect(tk::test::byType<StartToggle>());
      const tk::Color fill = tk::test::pixelAt(img, {toggle.center().dx, toggle.top + 24});
      if (c.profiles) EXPECT_TRUE(tk::test::colorsClose(fill, scheme->primary, 0.06)) << name.toStdString();
      else EXPECT_FALSE(tk::test::colorsClose(fill, scheme->primary, 0.1)) << name.toStdString();
      EXPECT_TRUE(t.exists(tk::test::byText(c.running ? "Click to disconnect" : "Click to connect")));
    }
  }
}

// A failed exit check in the narrow card of the default 800 x 600 window, in every language: the
// failure and the retry hint keep one line each, cut with an ellipsis where they are long, as is
// the toggle's caption past its two lines; nothing else is cut.
TEST(CurrentOutboundCard, AFailedCheckKeepsOneLineEachInTheDefaultWindowsCard) {
  const OutboundCase failed{"failed", true, false, true, false, std::nullopt, ProbePhase::failed};
  std::unique_ptr<sc::Container> root(outboundContainer(failed));
  for (const char* locale : {"en_US", "es_ES", "fr_FR", "ja_JP", "ko_KR", "ru_RU", "vi_VN", "zh_CN", "zh_TW"}) {
    SCOPED_TRACE(locale);
    testing::HostOptions o;
    o.locale = QLocale(locale);
    Tester t({400, 260});
    t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(20), mk<tk::SizedBox>(350, 176, mk<CurrentOutboundCard>())),
                             root.get(), o));
    t.pump(tk::ms(700));
    testing::saveToGallery(t.renderToImage(), QStringLiteral("outbound-failed-narrow-%1").arg(locale));
    const AppLocalizations& l = appLocalizationsDelegate().load(AppLocale::fromQLocale(QLocale(locale)));
    QStringList cut = ks::testing::cutTexts(t);
    cut.removeAll(l.serviceFailed());
    cut.removeAll(l.tapIconToRetry());
    cut.removeAll(l.disconnecting());
    EXPECT_TRUE(cut.isEmpty()) << cut.join(" | ").toStdString();
    const tk::Rect hint = t.globalRect(tk::test::byText(l.tapIconToRetry()));
    EXPECT_LT(hint.height(), 26) << "one line";
  }
}

// The start toggle's hover tint fades in rather than jumping; a long press names what a press
// does; with glass the pane takes the toggle's outline and shows its pressed look.
TEST(StartToggle, TheTintFadesALongPressNamesItAndTheGlassFollowsTheShape) {
  const OutboundCase stopped{"stopped"};
  std::unique_ptr<sc::Container> root(outboundContainer(stopped));
  for (const bool glass : {false, true}) {
    SCOPED_TRACE(glass ? "glass" : "plain");
    testing::HostOptions o;
    if (glass) o.glass = tessel::LiquidGlassQuality::standard;
    Tester t({480, 320});
    t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(20), mk<tk::SizedBox>(440, 208, mk<CurrentOutboundCard>())), root.get(), o));
    t.pump(tk::ms(700));
    const tk::Rect toggle = t.globalRect(tk::test::byType<StartToggle>());
    const tk::Offset probe{toggle.center().dx, toggle.top + 24};
    // A long press shows the label; otherwise only the caption says what a click does.
    EXPECT_FALSE(t.exists(tk::test::byText("Start")));
    t.longPress(tk::test::byType<StartToggle>());
    t.pump(tk::ms(200));
    EXPECT_TRUE(t.exists(tk::test::byText("Start")));
    t.pump(tk::ms(2000));
    t.pump(tk::ms(500));
    const tk::Color rest = tk::test::pixelAt(t.renderToImage(), probe);
    t.hover(toggle.center());
    t.pump();
    const tk::Color early = tk::test::pixelAt(t.renderToImage(), probe);
    t.pump(tk::ms(200));
    const tk::Color late = tk::test::pixelAt(t.renderToImage(), probe);
    EXPECT_FALSE(tk::test::colorsClose(rest, late, 0.01));  // the tint shows
    EXPECT_FALSE(tk::test::colorsClose(early, late, 0.005));  // and came in over time
    testing::saveToGallery(t.renderToImage(), glass ? "start-toggle-hover-glass" : "start-toggle-hover");
    t.hover({2, 2});
    t.pump(tk::ms(300));
    if (glass) {
      const tessel::LiquidGlass* pane = nullptr;
      for (tk::Element* e : t.elements(tk::test::byType<tessel::LiquidGlass>()))
        if (toggle.contains(t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })).center()))
          pane = static_cast<const tessel::LiquidGlass*>(&e->view());
      ASSERT_NE(pane, nullptr);
      EXPECT_TRUE(bool(pane->clipper));
      EXPECT_FALSE(pane->pressed);
      auto g = t.startGesture(toggle.center(), tk::PointerDeviceKind::touch);
      t.pump(tk::ms(150));
      bool pressed = false;
      for (tk::Element* e : t.elements(tk::test::byType<tessel::LiquidGlass>()))
        pressed = pressed || static_cast<const tessel::LiquidGlass&>(e->view()).pressed;
      EXPECT_TRUE(pressed);
      g.cancel();
      t.pump(tk::ms(300));
    }
  }
}

// The play sign becomes the pause sign (and back) along an ease-out-back run toward the new state,
// handed to the glyph as it is, so the sign swings past its rest and settles: the bars past
// upright on a start, the triangle past its point on a stop.
TEST(StartToggle, TheSignSwingsPastItsRestOnTheWayToTheNewState) {
  struct Case {
    const char* name;
    bool from;
  };
  // The first vertex of the sign's first shape: the upper bar's corner at (17.1, 5.9) when upright,
  // the triangle's top at (8.3, 5.6) at rest; a turn past the rest moves it right, respectively left.
  auto corner = [](Tester& t) -> std::optional<std::pair<size_t, tessel::GlyphVertex>> {
    for (tk::Element* e : t.elements(tk::test::byType<tessel::GlyphIcon>())) {
      const auto& glyph = static_cast<const tessel::GlyphIcon&>(e->view()).glyph;
      if (!glyph || glyph->shapes.empty()) continue;
      const auto* line = dynamic_cast<const tessel::GlyphPolyline*>(glyph->shapes.front().get());
      if (line && line->closed && !line->vertices.empty()) return std::make_pair(glyph->shapes.size(), line->vertices.front());
    }
    return std::nullopt;
  };
  const OutboundCase stopped{"stopped"};
  for (const Case c : {Case{"start", false}, Case{"stop", true}}) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<sc::Container> root(outboundContainer(stopped));
    tk::ValueNotifier<bool> running(c.from);
    Tester t({240, 240});
    t.pumpView(testing::host(mk<tk::ListenableBuilder>(&running, [&running](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
                               return mk<StartToggle>(88, true, running.value(), false);
                             }),
                             root.get()));
    t.pump(tk::ms(700));
    auto rest = corner(t);
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->first, c.from ? 2u : 1u);
    running.setValue(!c.from);
    double furthest = c.from ? 1e9 : -1e9;
    for (int frame = 0; frame < 60; ++frame) {
      t.pump(tk::ms(10));
      auto now = corner(t);
      ASSERT_TRUE(now);
      // Only the sign the run ends on: the pause bars on a start, the triangle on a stop.
      if (now->first != (c.from ? 1u : 2u)) continue;
      furthest = c.from ? std::min(furthest, now->second.x) : std::max(furthest, now->second.x);
    }
    t.pump(tk::ms(300));
    auto end = corner(t);
    ASSERT_TRUE(end);
    if (c.from) {
      EXPECT_LT(furthest, 8.3 - 0.3) << "the triangle turns past its point";
      EXPECT_NEAR(end->second.x, 8.3, 1e-6);
      EXPECT_NEAR(end->second.y, 5.6, 1e-6);
    } else {
      EXPECT_GT(furthest, 17.1 + 0.3) << "the bars turn past upright";
      EXPECT_NEAR(end->second.x, 17.1, 1e-6);
      EXPECT_NEAR(end->second.y, 5.9, 1e-6);
    }
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
  }
}

// The shape behind the toggle eases toward the new state and passes its rest before it settles:
// on a start it turns on past 30°, on a stop it turns back past 0°, never further out first.
TEST(CurrentOutboundCard, TheBackgroundShapePassesItsRestOnTheWayToTheNewState) {
  auto turnOf = [](Tester& t) -> std::optional<double> {
    for (tk::Element* e : t.elements(tk::test::byType<tessel::ShapeBadge>())) {
      const auto& badge = static_cast<const tessel::ShapeBadge&>(e->view());
      if (badge.shape == tessel::MaterialShapes::cookie12Sided()) return badge.rotation;
    }
    return std::nullopt;
  };
  const double rest = M_PI / 6;
  for (const bool start : {true, false}) {
    SCOPED_TRACE(start ? "start" : "stop");
    RoutedProbeState<QString, IpInfo> probe;
    std::unique_ptr<sc::Container> root(new sc::Container(std::vector<sc::Override>{
        sc::overrideWith(outboundIpProbeProvider, [probe] { return std::make_shared<FixedProbe>(probe); }),
        sc::overrideWithValue(suspendProvider, false), sc::overrideWithValue(appSettingProvider, AppSettingProps{}),
        sc::overrideWithValue(profilesProvider, QList<Profile>{Profile{}})}));
    auto run = [&root](bool on) { root->notifier(runTimeProvider)->setValue(on ? std::optional<int64_t>(1000) : std::nullopt); };
    run(!start);
    Tester t({480, 320});
    t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(20), mk<tk::SizedBox>(440, 208, mk<CurrentOutboundCard>())), root.get()));
    t.pump(tk::ms(700));
    const std::optional<double> before = turnOf(t);
    ASSERT_TRUE(before);
    EXPECT_NEAR(*before, start ? 0.0 : rest, 1e-9);
    run(start);
    double low = 1e9, high = -1e9;
    for (int frame = 0; frame < 60; ++frame) {
      t.pump(tk::ms(10));
      const std::optional<double> now = turnOf(t);
      ASSERT_TRUE(now);
      low = std::min(low, *now);
      high = std::max(high, *now);
    }
    t.pump(tk::ms(300));
    const std::optional<double> after = turnOf(t);
    ASSERT_TRUE(after);
    EXPECT_NEAR(*after, start ? rest : 0.0, 1e-9);
    if (start) {
      EXPECT_GT(high, rest + 0.01) << "turns on past its rest";
      EXPECT_GE(low, -1e-9);
    } else {
      EXPECT_LT(low, -0.01) << "turns back past its rest";
      EXPECT_LE(high, rest + 1e-9) << "never turns further out first";
    }
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
  }
}

TEST(OutboundMode, DirectShowsSmartSelectedAndBothFormsDraw) {
  PatchClashConfig patch;
  patch.mode = Mode::direct;
  sc::Container root({sc::overrideWithValue(patchClashConfigProvider, patch)});
  for (bool bar : {false, true}) {
    Tester t({520, 200});
    t.binding().enableSemantics(true);
    tk::ViewPtr v = bar ? tk::ViewPtr(mk<tk::SizedBox>(480, 64, mk<OutboundModeBar>())) : tk::ViewPtr(mk<tk::SizedBox>(420, -1, mk<OutboundModeCard>()));
    t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(16), v), &root));
    t.pump(tk::ms(400));
    testing::saveToGallery(t.renderToImage(), bar ? "mode-bar-direct" : "mode-card-direct");
    tk::SemanticsNode* smart = t.binding().semantics()->findByLabel("Smart");
    tk::SemanticsNode* global = t.binding().semantics()->findByLabel("Global");
    ASSERT_TRUE(smart && global);
    // The mode's choices are buttons of one group, the one that is on selected, never checked.
    EXPECT_TRUE(smart->config.isSelected);
    EXPECT_FALSE(global->config.isSelected);
    EXPECT_FALSE(smart->config.isChecked.has_value());
    EXPECT_TRUE(smart->config.inMutuallyExclusiveGroup);
    EXPECT_FALSE(t.exists(tk::test::byText("Direct")));
    EXPECT_NE(t.binding().semantics()->findByLabel("Outbound mode"), nullptr);
  }
}

// A bar too narrow for its segments' names keeps each segment's icon, label and hint: the label
// stays at its size on one line and is cut with an ellipsis, nothing is clipped.
TEST(OutboundMode, ANarrowBarKeepsEachSegmentsIconAndCutsItsLabel) {
  sc::Container root({sc::overrideWithValue(patchClashConfigProvider, PatchClashConfig{})});
  std::map<double, int> glyphs;
  for (const double width : {480.0, 320.0}) {
    SCOPED_TRACE(width);
    Tester t({width + 32, 100});
    t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(16), mk<tk::SizedBox>(width, 64, mk<OutboundModeBar>())), &root));
    t.pump(tk::ms(400));
    testing::saveToGallery(t.renderToImage(), QStringLiteral("mode-bar-%1").arg(int(width)));
    glyphs[width] = int(t.elements(tk::test::byType<tessel::GlyphIcon>()).size());
    tk::RenderParagraph* global = nullptr;
    std::function<void(tk::RenderObject*)> walk = [&](tk::RenderObject* r) {
      if (auto* p = dynamic_cast<tk::RenderParagraph*>(r); p && p->text().toPlainText() == "Global") global = p;
      r->visitChildren(walk);
    };
    walk(t.binding().renderView());
    ASSERT_TRUE(global);
    EXPECT_EQ(global->painter().lineCount(), 1);
    EXPECT_EQ(global->painter().displayedText().endsWith(QChar(0x2026)), width < 400);
    EXPECT_GE(t.globalRect(tk::test::byText("Global")).height(), 19.5);  // a full line, not scaled down
    EXPECT_DOUBLE_EQ(global->text().style.sizeOr(), tessel::AppTextStyles::metricsOf(tessel::AppTextStyle::subheadline).size);
    EXPECT_TRUE(ks::testing::clippedTexts(t).isEmpty());
  }
  EXPECT_EQ(glyphs[320], glyphs[480]);
  EXPECT_GE(glyphs[320], 3);  // the bar's own and one for each segment
}

TEST(TakeoverAndIntranet, RowsShowTheirSettingsAndTapsFlipThem) {
  PatchClashConfig patch;
  patch.mixedPort = 7890;
  patch.allowLan = true;
  NetworkProps net;
  net.systemProxy = true;
  sc::Container root({sc::overrideWithValue(patchClashConfigProvider, patch), sc::overrideWithValue(networkSettingProvider, net),
                      sc::overrideWithValue(localIpProvider, std::optional<QString>(QStringLiteral("192.168.1.5")))});
  Tester t({500, 700});
  t.binding().enableSemantics(true);
  auto col = mk<tk::Column>(tk::Views{mk<NetworkTakeoverCard>(), mk<IntranetIpCard>(),
                                      mk<tk::SizedBox>(-1, 64, mk<tk::Row>(tk::Views{tk::Expanded(mk<NetworkTakeoverTile>(TakeoverSwitch::systemProxy)),
                                                                                    tk::Expanded(mk<NetworkTakeoverTile>(TakeoverSwitch::tun))}))});
  col->spacing = 12;
  col->mainAxisSize = tk::MainAxisSize::min;
  t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(16), mk<tk::SizedBox>(440, -1, col)), &root));
  t.pump(tk::ms(400));
  testing::saveToGallery(t.renderToImage(), "takeover-intranet");
  EXPECT_EQ(t.elements(tk::test::byText("Port 7890")).size(), 3u);  // system proxy card, tile, allow LAN
  EXPECT_GE(t.elements(tk::test::byText("Disabled")).size(), 2u);   // TUN card row and tile
  EXPECT_TRUE(t.exists(tk::test::byText("192.168.1.5")));
  // Tapping the TUN row outside its switch flips the same setting.
  t.tapAt(t.renderBox(tk::test::byType<NetworkTakeoverCard>()) ? t.globalRect(tk::test::byType<NetworkTakeoverCard>()).center() +
                                                                      tk::Offset{0, 40}
                                                                : tk::Offset{});
  t.pump(tk::ms(400));
  EXPECT_TRUE(root.read(patchClashConfigProvider).tun.enable);
  EXPECT_EQ(root.read(patchClashConfigProvider).mixedPort, 7890);  // nothing else changed
  t.tap(tk::test::byText("Allow LAN"));
  t.pump(tk::ms(400));
  EXPECT_FALSE(root.read(patchClashConfigProvider).allowLan);
}

// The VPN tile takes the tile metrics of the density: its state under the title only where they
// allow a subtitle; a tap outside the switch and the switch itself flip the setting.
TEST(VpnTile, FollowsTheDensitysMetricsAndFlipsTheSetting) {
  struct Case {
    DashboardDensity density;
    bool subtitle;
  } cases[] = {{DashboardDensity::standard, true}, {DashboardDensity::compact, false}};
  for (const Case& c : cases) {
    for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
      for (bool glass : {false, true}) {
        const QString name = QStringLiteral("vpn-tile-%1-%2%3")
                                 .arg(c.density == DashboardDensity::compact ? "compact" : "standard",
                                      b == tessel::Brightness::dark ? "dark" : "light", glass ? "-glass" : "");
        SCOPED_TRACE(name.toStdString());
        VpnProps on;
        on.enable = true;
        sc::Container root({sc::overrideWithValue(vpnSettingProvider, on)});
        Tester t({400, 100});
        t.binding().enableSemantics(true);
        testing::HostOptions o;
        o.density = c.density;
        o.brightness = b;
        if (glass) o.glass = tessel::LiquidGlassQuality::standard;
        t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(16), mk<tk::SizedBox>(360, 64, mk<VpnTile>())), &root, o));
        t.pump(tk::ms(400));
        testing::saveToGallery(t.renderToImage(), name);
        for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
        EXPECT_TRUE(t.exists(tk::test::byText("VPN")));
        EXPECT_EQ(t.exists(tk::test::byText("Enabled")), c.subtitle);
        EXPECT_TRUE(t.exists(tk::test::byType<DashboardSwitchRow>()));
        // A tap on the tile outside its switch turns the VPN off, the switch turns it on again.
        const tk::Rect title = t.globalRect(tk::test::byText("VPN"));
        t.tapAt(title.center());
        t.pump(tk::ms(400));
        EXPECT_FALSE(root.read(vpnSettingProvider).enable);
        EXPECT_EQ(t.exists(tk::test::byText("Disabled")), c.subtitle);
        t.tap(tk::test::byType<DashboardSwitch>());
        t.pump(tk::ms(400));
        EXPECT_TRUE(root.read(vpnSettingProvider).enable);
      }
    }
  }
}

TEST(SpeedPill, EmptyWhileStoppedAndTheNewestSampleWhileRunning) {
  sc::Container root({sc::overrideWithValue(runTimeProvider, std::optional<int64_t>())});
  Tester t({400, 100});
  t.pumpView(testing::host(mk<tk::SizedBox>(360, 44, mk<DashboardSpeedPill>()), &root));
  EXPECT_FALSE(t.exists(tk::test::byType<SpeedPillContent>()));
  root.notifier(runTimeProvider)->setValue(1);
  t.loop().checkpoint();
  t.pump();
  EXPECT_TRUE(t.exists(tk::test::byText("0B/s")));
  root.notifier(trafficsProvider)->addTraffic(sample(1048576, 1536));
  t.loop().checkpoint();
  t.pump();
  EXPECT_TRUE(t.exists(tk::test::byText("1.5KB/s")));
  EXPECT_TRUE(t.exists(tk::test::byText("1MB/s")));
  testing::saveToGallery(t.renderToImage(), "speed-pill");
}

}  // namespace
}  // namespace ks::views
