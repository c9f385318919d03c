#include "platform/runtime/runtime.h"
#include "tests/support/log_capture.h"
#include "verdane/providers/probe_routed.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/runtime_wifi.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/models/app/settings/vpn_providers.h"
#include <gtest/gtest.h>

using namespace ks;

namespace {

// A tracker whose inputs are ready and whose route watch answers from a script.
class ScriptedTracker : public RouteTracker {
 public:
  int watchCalls = 0;
  int releaseCalls = 0;
  bool fail = false;
  core::RouteSnapshot snapshot{7, 1, true};

 protected:
  void wireInputs(sc::Ref) override {
    inputs_.visible = true;
    inputs_.init = true;
    inputs_.core = CoreStatus::connected;
  }
  QCoro::Task<core::RouteSnapshot> watchRoute(bool watch) override {
    if (!watch) {
      ++releaseCalls;
      co_return core::RouteSnapshot{};
    }
    ++watchCalls;
    if (fail) throw StateError(QStringLiteral("refused"));
    co_return snapshot;
  }
};

// Values below zero are failures; answers are queued per call.
class ScriptedProbe : public RoutedProbe<QString, int> {
 public:
  struct Reply {
    std::optional<int> value;
    bool timedOut = false;
    std::optional<int64_t> routeVersion = std::nullopt;
  };
  QList<Reply> replies;
  QStringList calls;
  QList<core::RouteCheck> checks;
  int checkCalls = 0;
  bool rechecks = false;

 protected:
  QCoro::Task<Answers> probe(QString key, RouteState) override {
    calls << key;
    Reply r = replies.isEmpty() ? Reply{} : replies.takeFirst();
    Answers out;
    Answer a;
    a.value = r.value;
    a.timedOut = r.timedOut;
    a.routeVersion = r.routeVersion;
    out[key] = a;
    co_return out;
  }
  QCoro::Task<core::RouteCheck> checkRoutes(QList<QList<core::RouteHit>>) override {
    ++checkCalls;
    core::RouteCheck c = checks.isEmpty() ? core::RouteCheck{} : checks.takeFirst();
    co_return c;
  }
  bool isFailure(const int& v) const override { return v < 0; }
  bool rechecksFailures() const override { return rechecks; }
};
inline constexpr sc::NotifierProvider<ScriptedProbe> scriptedProbeProvider{"scriptedProbeProvider", sc::keepAlive};

class RoutedProbes : public ::testing::Test {
 protected:
  void SetUp() override {
    loop = std::make_unique<rt::TestLoop>();
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWith(routeTrackerProvider, [] { return std::make_shared<ScriptedTracker>(); }),
        sc::overrideWithValue(appVisibleProvider, true)});
  }
  void TearDown() override {
    container.reset();
    loop.reset();
  }
  ScriptedTracker& tracker() { return static_cast<ScriptedTracker&>(*container->notifier(routeTrackerProvider)); }
  ScriptedProbe& probe() { return *container->notifier(scriptedProbeProvider); }
  ProbeEntry<int, RouteStamp> entry(const QString& key) { return container->read(scriptedProbeProvider).entryOf(key); }
  void settle() { loop->runUntilIdle(); }

  kstest::LogCapture log{LogLevel::warning};
  std::unique_ptr<rt::TestLoop> loop;
  std::unique_ptr<sc::Container> container;
};

}  // namespace

TEST_F(RoutedProbes, TrackerSubscribesOnceAndRaisesTheHostEpochOnANewSync) {
  auto& t = tracker();
  t.attach();
  t.attach();
  settle();
  EXPECT_EQ(t.watchCalls, 1);
  RouteState s = container->read(routeTrackerProvider);
  EXPECT_TRUE(s.synced && s.live && s.proxied);
  EXPECT_EQ(s.hostEpoch, 1);
  t.applySnapshot({7, 2, true});  // already synced: the host epoch stays
  EXPECT_EQ(container->read(routeTrackerProvider).hostEpoch, 1);
  t.onCoreStatus(CoreStatus::disconnected);
  t.onCoreStatus(CoreStatus::connected);
  settle();
  EXPECT_EQ(container->read(routeTrackerProvider).hostEpoch, 2);

  t.detach();
  t.detach();
  t.detach();  // below zero does nothing
  EXPECT_EQ(t.attachments(), 0);
  EXPECT_TRUE(container->read(routeTrackerProvider).live);  // turns false one microtask later
  settle();
  EXPECT_FALSE(container->read(routeTrackerProvider).live);
  EXPECT_EQ(t.releaseCalls, 1);
}

TEST_F(RoutedProbes, TrackerRetriesAFailedWatchOnABackOff) {
  auto& t = tracker();
  t.fail = true;
  t.attach();
  settle();
  const int expected[][2] = {{999, 1}, {1, 2}, {2000, 3}, {5000, 4}, {10000, 5}, {30000, 6}, {30000, 7}};
  for (const auto& [ms, calls] : expected) {
    loop->advance(ms);
    EXPECT_EQ(t.watchCalls, calls) << ms;
  }
  EXPECT_TRUE(log.has(QStringLiteral("watchRoute failed: ")));
  t.fail = false;
  loop->advance(30000);
  EXPECT_TRUE(container->read(routeTrackerProvider).synced);
  loop->advance(60000);
  EXPECT_EQ(t.watchCalls, 8);  // a success ends the retries
}

TEST_F(RoutedProbes, FreshResultsAndWatchersProbeOnce) {
  auto& p = probe();
  p.replies = {{5}};
  p.watch("a");
  p.watch("a");
  settle();
  EXPECT_EQ(p.calls, QStringList{"a"});
  EXPECT_EQ(tracker().attachments(), 1);
  EXPECT_EQ(entry("a").phase, ProbePhase::fresh);
  EXPECT_EQ(entry("a").value, 5);
  p.unwatch("a");
  p.watch("a");  // still fresh: nothing probed
  settle();
  EXPECT_EQ(p.calls.size(), 1);
}

TEST_F(RoutedProbes, FailuresAreConfirmedBeforeTheyShow) {
  auto& p = probe();
  p.replies = {{-1}, {-1}, {-1}};
  p.watch("a");
  settle();
  EXPECT_EQ(entry("a").phase, ProbePhase::probing);  // unconfirmed
  loop->advance(999);
  EXPECT_EQ(p.calls.size(), 1);
  loop->advance(1);
  EXPECT_EQ(p.calls.size(), 2);  // the confirmation ignores the cool-down
  EXPECT_EQ(entry("a").phase, ProbePhase::failed);
  loop->advance(120000);
  EXPECT_EQ(p.calls.size(), 2);  // without rechecks nothing further is armed

  p.replies = {{std::nullopt, true}};
  p.watch("b");
  settle();
  EXPECT_EQ(entry("b").phase, ProbePhase::failed);  // a time-out shows at once
}

TEST_F(RoutedProbes, ARouteVersionChangeIsVerifiedNotReprobed) {
  auto& p = probe();
  p.replies = {{5}};
  p.watch("a");
  settle();
  ASSERT_EQ(entry("a").phase, ProbePhase::fresh);
  p.checks = {core::RouteCheck{7, 2, {true}}};
  tracker().applySnapshot({7, 2, true});
  settle();
  EXPECT_EQ(p.checkCalls, 1);
  EXPECT_EQ(p.calls.size(), 1);
  EXPECT_EQ(entry("a").phase, ProbePhase::fresh);
  EXPECT_EQ(entry("a").stamp->routeVersion, 2);

  // A route that no longer holds is probed again once the key's cool-down ends.
  p.checks = {core::RouteCheck{7, 3, {false}}};
  p.replies = {{6, false, 3}};
  tracker().applySnapshot({7, 3, true});
  loop->advance(4999);
  EXPECT_EQ(p.calls.size(), 1);
  loop->advance(1);
  EXPECT_EQ(p.calls.size(), 2);
  EXPECT_EQ(entry("a").value, 6);
}

TEST_F(RoutedProbes, AMovedRouteInvalidatesAndSettles) {
  auto& p = probe();
  p.replies = {{5}, {8}};
  p.watch("a");
  settle();
  tracker().bumpHostEpoch();
  settle();
  EXPECT_EQ(entry("a").phase, ProbePhase::probing);
  EXPECT_FALSE(entry("a").value);
  loop->advance(299);
  EXPECT_EQ(p.calls.size(), 1);
  loop->advance(1);
  EXPECT_EQ(p.calls.size(), 2);
  EXPECT_EQ(entry("a").value, 8);
}

// In safe mode the route counts as proxied while the proxy runs and is not paused on an excluded
// Wi-Fi network; it follows both inputs as they change.
TEST(RouteTrackerInputs, TheHostIsProxiedWhileStartedAndNotSuspended) {
  rt::TestLoop loop;
  sc::Container c({sc::overrideWithValue(safeModeProvider, true), sc::overrideWithValue(appVisibleProvider, true)});
  auto keep = c.listen(routeTrackerProvider, [](const auto&, const auto&) {});
  c.notifier(locationPermissionsProvider)->setValue(WifiSsidPermission::granted);
  auto keepList = c.listen(excludeSSIDsProvider, [](const auto&, const auto&) {});  // the setting lives on
  c.notifier(excludeSSIDsProvider)->setValue(QStringList{QStringLiteral("office")});
  struct Step {
    const char* name;
    bool started;
    std::optional<QString> ssid;
    bool proxied;
  };
  const Step steps[] = {
      {"stopped", false, std::nullopt, false},
      {"started", true, std::nullopt, true},
      {"paused on an excluded network", true, QStringLiteral("office"), false},
      {"another network", true, QStringLiteral("home"), true},
      {"stopped on another network", false, QStringLiteral("home"), false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    c.notifier(runTimeProvider)->setValue(s.started ? std::optional<int64_t>(1) : std::nullopt);
    c.notifier(currentSSIDProvider)->setValue(s.ssid);
    loop.runUntilIdle();
    EXPECT_EQ(c.read(routeTrackerProvider).proxied, s.proxied);
  }
}
