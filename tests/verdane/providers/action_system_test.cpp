/*
 * Exercises the system action on virtual time: a single, bounded exit that survives failing steps,
 * closing the window, saving settings, refreshing the local address and the tray toggles. The fake
 * ports script how each step behaves and record its effects, while the container hands them to the
 * action. Table tests start every case afresh by calling TearDown, replacing the ports and calling
 * SetUp again, in that order. The storage test uses the Qt loop and a real database instead, so
 * that a write is truly in flight when the exit begins.
 */
#include "tests/support/state_test.h"
#include "platform/runtime/timing.h"
#include "tests/verdane/providers/action_support.h"
#include "tests/verdane/providers/fake_system_ports.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/action_resources.h"
#include "verdane/providers/action_scripts.h"
#include "verdane/providers/action_system.h"
#include "verdane/providers/action_updating.h"
#include "verdane/providers/core_state.h"
#include <atomic>
#include <thread>

using namespace ks;

namespace {

using kstest::FakePorts;

class SystemActionTest : public kstest::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    // The database provider gives null here, so these tests run without storage;
    // SystemExitStorageTest covers an exit with one.
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(systemPortsProvider, static_cast<SystemPorts*>(&ports)),
        sc::overrideWithValue(appDatabaseProvider, static_cast<db::AppDatabase*>(nullptr))});
    // Listeners that do nothing keep the settings cells alive between a test's write and the
    // action's read.
    kept.push_back(container->listen(appSettingProvider, [](const auto&, const auto&) {}));
    kept.push_back(container->listen(networkSettingProvider, [](const auto&, const auto&) {}));
    kept.push_back(container->listen(patchClashConfigProvider, [](const auto&, const auto&) {}));
    kept.push_back(container->listen(configProvider, [](const auto&, const auto&) {}));
  }
  void TearDown() override {
    // Subscriptions are released before their container, and the container before the base class
    // cleans up.
    kept.clear();
    container.reset();
    StateTest::TearDown();
  }
  // Looked up on each call, because table tests replace the container between cases.
  std::shared_ptr<SystemAction> action() { return container->notifier(systemActionProvider); }

  // Declared before the container, which points to it, so that it is destroyed later.
  FakePorts ports;
  std::unique_ptr<sc::Container> container;
  std::vector<sc::Subscription> kept;
};

}  // namespace

TEST_F(SystemActionTest, ExitEndsTheProcessOnceWithinTheBoundsOfHangingSteps) {
  struct Case {
    const char* name;
    bool coreHangs, proxyHangs;
    // Virtual time of the forced exit, counted from handleExit(); 0 means that nothing has to be
    // waited for.
    rt::Millis endsAt;
  };
  // With both steps hanging the bounds add up, because cleanup and core close run one after the
  // other and each is cut off by its own bound.
  const Case c[] = {{"nothing hangs", false, false, 0},
                    {"the proxy stop hangs", false, true, SystemAction::kCleanupBound},
                    {"the core close hangs", true, false, SystemAction::kCoreCloseBound},
                    {"both hang", true, true, SystemAction::kCleanupBound + SystemAction::kCoreCloseBound}};
  for (const Case& k : c) {
    SCOPED_TRACE(k.name);
    // The test framework has already run SetUp once. The container has to go before ports is
    // overwritten, since it points to it.
    TearDown();
    ports = FakePorts();
    SetUp();
    ports.coreHangs = k.coreHangs;
    ports.proxyHangs = k.proxyHangs;
    EXPECT_FALSE(action()->isExiting());
    const rt::Future<void> first = action()->handleExit();
    EXPECT_TRUE(action()->isExiting());
    // A repeated request joins the exit under way: it gets the same future and starts no second
    // round of steps.
    EXPECT_TRUE(action()->handleExit().sameAs(first));
    loop->checkpoint();
    if (k.endsAt > 0) {
      // Stops one tick short of the bound, so the advance by 1 below lands exactly on it. This
      // catches an exit that comes too early as well as one that comes too late.
      loop->advance(k.endsAt - 1);
      EXPECT_EQ(ports.forceExits, 0);
    }
    loop->advance(1);
    EXPECT_EQ(ports.forceExits, 1);
    // Runs well past the watchdog, which must not force a second exit after the regular one.
    loop->advance(SystemAction::kWatchdog + 1000);
    EXPECT_EQ(ports.forceExits, 1);
    EXPECT_EQ(ports.events.count(QStringLiteral("core")), 1);
    EXPECT_EQ(ports.saved.size(), 1);  // the settings are written on the way out
    // The order of the cleanup steps is checked only when the proxy stop returns: the marker and
    // the DNS step must follow it directly.
    if (!k.proxyHangs) {
      EXPECT_EQ(ports.events.mid(ports.events.indexOf(QStringLiteral("proxy stop")), 3),
                (QStringList{"proxy stop", "marker", "dns"}));
    }
  }
}

TEST_F(SystemActionTest, AFailingStepDoesNotStopTheLaterOnes) {
  ports.coreThrows = true;
  const rt::Future<void> exit = action()->handleExit();
  loop->advance(SystemAction::kCleanupBound + SystemAction::kCoreCloseBound);
  EXPECT_EQ(ports.forceExits, 1);
  ASSERT_TRUE(exit.isDone());
  // The error is not swallowed: the process still ends, and the shared future then reports what
  // failed.
  EXPECT_TRUE(exit.hasError());
}

TEST_F(SystemActionTest, TheWatchdogEndsAnExitWhoseStepsNeverFinish) {
  rt::Completer<void> never;
  int exits = 0;
  auto hang = [never]() -> QCoro::Task<void> { co_await never.future(); };
  // Built directly with steps that never end, so only the watchdog is left to force the exit.
  SystemExitCoordinator coordinator(SystemAction::kWatchdog, hang, hang, [&exits]() -> QCoro::Task<void> {
    ++exits;
    co_return;
  });
  const rt::Future<void> exit = coordinator.exit(hang);
  loop->advance(SystemAction::kWatchdog - 1);
  EXPECT_EQ(exits, 0);
  loop->advance(1);
  EXPECT_EQ(exits, 1);
  loop->advance(60000);
  EXPECT_EQ(exits, 1);
  // The watchdog forces the exit without completing the future, because the steps it overtook are
  // still pending.
  EXPECT_FALSE(exit.isDone());
}

TEST_F(SystemActionTest, ClosingTheWindowHidesItOrExitsWhateverTheTray) {
  // Without a tray icon a hidden window comes back through a second start of the app, so the
  // tray changes nothing: a close hides with minimizeOnExit, Control+W (allowExit false) always.
  struct Case {
    bool minimizeOnExit, allowExit, trayShown, exits, hides;
  };
  // Only the two rows with minimizeOnExit false and allowExit true exit, one with the tray and one
  // without. Those rows expect the window to be hidden as well.
  for (const Case& c : {Case{true, true, true, false, true}, Case{false, true, true, true, true},
                        Case{false, false, true, false, true}, Case{true, true, false, false, true},
                        Case{false, false, false, false, true}, Case{false, true, false, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.minimizeOnExit << c.allowExit << c.trayShown);
    TearDown();
    ports = FakePorts();
    ports.trayShown = c.trayShown;
    SetUp();
    AppSettingProps settings = container->read(appSettingProvider);
    settings.minimizeOnExit = c.minimizeOnExit;
    container->notifier(appSettingProvider)->setValue(settings);
    rt::spawn(action()->handleClose(c.allowExit));
    // Long enough for an exit to run to its end, so a count of 0 means that none was begun.
    loop->advance(SystemAction::kWatchdog);
    EXPECT_EQ(action()->isExiting(), c.exits);
    EXPECT_EQ(ports.forceExits, c.exits ? 1 : 0);
    EXPECT_EQ(ports.events.contains(QStringLiteral("hide")), c.hides);
    // One save is expected in each row: a close that goes on to exit must not write the settings a
    // second time.
    EXPECT_EQ(ports.saved.size(), c.hides ? 1 : 0);
  }
  // Saving stores the window's restorable geometry with the settings.
  TearDown();
  ports = FakePorts();
  WindowProps geometry;
  geometry.width = 900;
  geometry.height = 640;
  geometry.left = 120;
  geometry.top = 80;
  geometry.scale = 1.5;
  ports.geometry = geometry;
  SetUp();
  rt::spawn(action()->savePreferences());
  loop->runUntilIdle();
  ASSERT_EQ(ports.saved.size(), 1);
  EXPECT_EQ(ports.saved.first().windowProps, geometry);
  // The geometry reaches the provider too, so the settings in memory agree with the saved ones.
  EXPECT_EQ(container->read(windowSettingProvider), geometry);
  // While the app's data is being cleared nothing is written.
  TearDown();
  ports = FakePorts();
  SetUp();
  ports.clearing = true;
  rt::spawn(action()->savePreferences());
  loop->runUntilIdle();
  EXPECT_TRUE(ports.saved.isEmpty());
}

TEST_F(SystemActionTest, LocalIpPublishesOnlyTheNewestRefresh) {
  ports.addresses = {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")};
  // An old address is planted so that the test can see the refresh clear it before the new one
  // arrives.
  container->notifier(localIpProvider)->setValue(QStringLiteral("192.168.1.9"));
  action()->updateLocalIpDebounced();
  loop->advance(300);
  action()->updateLocalIpDebounced();  // within 600 ms: still one refresh
  loop->advance(600);
  EXPECT_EQ(container->read(localIpProvider), std::nullopt);  // unknown while it is read
  loop->advance(800);
  EXPECT_EQ(ports.ipReads, 1);
  EXPECT_EQ(container->read(localIpProvider), std::optional<QString>(QStringLiteral("10.0.0.1")));

  // Two overlapping refreshes: the first answers last and is dropped.
  ports.ipReads = 0;
  rt::spawn(action()->updateLocalIp());
  loop->advance(100);
  rt::spawn(action()->updateLocalIp());
  loop->advance(2000);
  // Both refreshes do read an address, so the count is 2; being overtaken only stops the first
  // from publishing.
  EXPECT_EQ(ports.ipReads, 2);
  EXPECT_EQ(container->read(localIpProvider), std::optional<QString>(QStringLiteral("10.0.0.2")));
}

TEST_F(SystemActionTest, AMinimisedWindowsSaveIsNotScheduledWhileTheDataIsCleared) {
  struct Case {
    const char* name;
    // The flag counts at two moments: when the save is asked for and when it falls due. True then
    // false shows that a refused request is not made up for later; false then true shows that a
    // scheduled save looks again before it writes.
    bool clearingWhenAsked, clearingWhenDue;
    int saves;
  };
  const Case cases[] = {
      {"settings saved after the quiet time", false, false, 1},
      {"a clear that failed meanwhile finds nothing scheduled", true, false, 0},
      {"asked and due during a clear", true, true, 0},
      {"a clear begun meanwhile writes nothing", false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    ports = FakePorts();
    SetUp();
    ports.clearing = c.clearingWhenAsked;
    action()->savePreferencesDebounce();
    ports.clearing = c.clearingWhenDue;
    // One tick past the quiet time, so a scheduled save has fallen due.
    loop->advance(rt::kDefaultDebounce + 1);
    loop->runUntilIdle();
    EXPECT_EQ(ports.saved.size(), c.saves);
  }
}

TEST_F(SystemActionTest, TrayTogglesFlipOneSettingEach) {
  PatchClashConfig patch = container->read(patchClashConfigProvider);
  // These fields are set first so that comparing the whole config catches a toggle that loses the
  // other tun settings.
  patch.tun.mtu = 1400;
  patch.tun.device = QStringLiteral("kestrova0");
  container->notifier(patchClashConfigProvider)->setValue(patch);
  const bool autoLaunch = container->read(appSettingProvider).autoLaunch;
  const bool systemProxy = container->read(networkSettingProvider).systemProxy;
  action()->updateTun();
  action()->updateAutoLaunch();
  action()->updateSystemProxy();
  PatchClashConfig expected = patch;
  expected.tun.enable = !patch.tun.enable;
  EXPECT_TRUE(valueEquals(container->read(patchClashConfigProvider), expected));
  EXPECT_EQ(container->read(appSettingProvider).autoLaunch, !autoLaunch);
  EXPECT_EQ(container->read(networkSettingProvider).systemProxy, !systemProxy);
}

// On the Qt loop with the real database: exit waits for a write that is still running.
class SystemExitStorageTest : public kstest::ActionTest {};

TEST_F(SystemExitStorageTest, ExitWaitsForDatabaseWritesInFlightAndWritesTheSettings) {
  FakePorts ports;
  ports.tray = false;
  ports.queue = false;
  startActions({sc::overrideWithValue(systemPortsProvider, static_cast<SystemPorts*>(&ports))});
  // startActions() keeps only the profile providers alive, so the config needs a listener of its
  // own.
  subscriptions.push_back(container->listen(configProvider, [](const auto&, const auto&) {}));
  // Atomic because the database work sets it while the test's thread reads it, and shared so that
  // the queued work owns it too.
  auto committed = std::make_shared<std::atomic<bool>>(false);
  bool committedAtExit = false;
  // Samples the flag at the moment of the forced exit. Reading it after the pump would pass even
  // if the exit had not waited.
  ports.onForceExit = [&] { committedAtExit = committed->load(); };
  // Nobody awaits this write, and the sleep keeps it unfinished while handleExit() starts.
  database->run([committed](db::Database& d) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    d.scriptsDao().put(Script{1, QStringLiteral("late"), QDateTime::currentDateTimeUtc(), std::nullopt, std::nullopt});
    committed->store(true);
  });
  AppSettingProps settings = container->read(appSettingProvider);
  settings.minimizeOnExit = !settings.minimizeOnExit;
  container->notifier(appSettingProvider)->setValue(settings);
  container->notifier(systemActionProvider)->handleExit();
  ASSERT_TRUE(kstest::pumpUntil([&] { return ports.forceExits == 1; }));
  EXPECT_TRUE(committedAtExit);
  ASSERT_EQ(ports.saved.size(), 1);
  // The flipped value was only set in the provider, so finding it here shows that the exit saved
  // the current settings.
  EXPECT_EQ(ports.saved.first().appSettingProps.minimizeOnExit, settings.minimizeOnExit);
}

TEST_F(SystemActionTest, EveryActionProviderGivesOneKeptNotifier) {
  auto same = [this](const auto& provider) {
    const auto first = container->notifier(provider);
    loop->advance(1000);  // nothing watches it: a disposable cell would be gone by now
    // Holding first keeps its address from being reused, so equal pointers mean the same notifier;
    // mounted() rules out one that was disposed meanwhile.
    return first == container->notifier(provider) && first->mounted();
  };
  EXPECT_TRUE(same(profilesActionProvider));
  EXPECT_TRUE(same(clashProvidersActionProvider));
  EXPECT_TRUE(same(scriptsActionProvider));
  EXPECT_TRUE(same(iconSetsActionProvider));
  EXPECT_TRUE(same(updatingActionProvider));
  EXPECT_TRUE(same(resourcesActionProvider));
  EXPECT_TRUE(same(geoResourceActionProvider));
  EXPECT_TRUE(same(systemActionProvider));
}
