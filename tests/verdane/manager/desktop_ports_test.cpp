// The desktop ports of start-up: the tray over a recording native host (shown, or refused where
// the desktop has no notification area), closing the window hides it only while the tray's icon
// is shown, and the tray's menu and clicks reach the window and the system action.
#include "tests/support/state_test.h"
#include "tests/verdane/common/desktop/fake_desktop_hosts.h"
#include "verdane/database/app_database.h"
#include "verdane/manager/desktop_ports.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/view_tray.h"

using namespace ks;
using kstest::FakeTrayHost;
using kstest::FakeWindowHost;
using hostlink::TraySignal;
using hostlink::TraySignalKind;

namespace {

// Each test calls start() itself, since the tray's availability has to be settled before the ports
// are built. The loop and the captured warnings come from the base fixture.
class DesktopPortsTest : public kstest::StateTest {
 protected:
  void start(bool trayAvailable) {
    windowHost = std::make_shared<FakeWindowHost>();
    trayHost = std::make_shared<FakeTrayHost>();
    trayHost->available = trayAvailable;
    DesktopSystemPorts::Deps d;
    d.windowHost = windowHost;
    d.trayHost = trayHost;
    d.assetsFolder = QStringLiteral("/opt/kestrova/data/assets");
    d.forceExit = [this] { ++exits; };
    d.copyToClipboard = [this](const QString& text) { clipboard << text; };
    // The ports come before the container because the override below stores their raw pointer; the
    // link back, setContainer(), can only follow once the container exists.
    ports = std::make_unique<DesktopSystemPorts>(std::move(d));
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(systemPortsProvider, static_cast<SystemPorts*>(ports.get())),
        sc::overrideWithValue(appDatabaseProvider, static_cast<db::AppDatabase*>(nullptr)),
        // Stopped, on mixed port 7890; the state's own build reads the profiles of a database.
        sc::overrideBuild(trayStateProvider, [](sc::Ref) {
          TrayState s;
          s.port = 7890;
          return s;
        })});
    ports->setContainer(container.get());
    // The empty callbacks don't matter, the subscriptions do: they keep both settings providers
    // listened to for the whole test, so a value set by one step is still there for the next.
    kept.push_back(container->listen(appSettingProvider, [](const auto&, const auto&) {}));
    kept.push_back(container->listen(configProvider, [](const auto&, const auto&) {}));
  }
  // Subscriptions go first, then the container that holds a raw pointer to the ports, then the
  // ports. It must also work before start() has run, when all of these are still empty.
  void TearDown() override {
    kept.clear();
    container.reset();
    ports.reset();
    StateTest::TearDown();
  }
  // Moves virtual time in steps of 10 ms, so a task resumed in one step can set a timer that a
  // later step fires. The span is rounded up: 205 runs 21 steps, which is 210 ms.
  void settle(rt::Millis span = 200) {
    for (rt::Millis t = 0; t < span; t += 10) loop->advance(10);
  }
  std::shared_ptr<SystemAction> action() { return container->notifier(systemActionProvider); }
  void setMinimizeOnExit(bool on) {
    // Changes a copy of the whole settings value, so the other settings keep what they had.
    AppSettingProps s = container->read(appSettingProvider);
    s.minimizeOnExit = on;
    container->notifier(appSettingProvider)->setValue(s);
  }
  void select(uint32_t id) {
    trayHost->controller.add(TraySignal{TraySignalKind::itemSelected, id});
    settle();
  }

  std::shared_ptr<FakeWindowHost> windowHost;
  std::shared_ptr<FakeTrayHost> trayHost;
  std::unique_ptr<DesktopSystemPorts> ports;
  std::unique_ptr<sc::Container> container;
  std::vector<sc::Subscription> kept;
  int exits = 0;
  QStringList clipboard;
};

}  // namespace

TEST_F(DesktopPortsTest, ClosingHidesWithOrWithoutATray) {
  for (bool available : {true, false}) {
    SCOPED_TRACE(available ? "a tray" : "no tray");
    // SetUp has already run for the test itself, so each round takes the fixture down and builds
    // it anew; no container or loop is carried from the tray round into the other.
    TearDown();
    SetUp();
    // TearDown leaves the counter alone, so it is reset by hand.
    exits = 0;
    start(available);
    setMinimizeOnExit(true);
    rt::spawn(action()->updateTray());
    settle();
    EXPECT_EQ(ports->isTrayShown(), available);
    if (available) {
      ASSERT_EQ(trayHost->shown.size(), 1);
      EXPECT_EQ(trayHost->shown.first().image.assetPath,
                QStringLiteral("/opt/kestrova/data/assets/assets/images/tray/windows/status_1.ico"));
      EXPECT_EQ(trayHost->shown.first().items.first().label, QStringLiteral("Show"));
    } else {
      EXPECT_TRUE(warnings.isEmpty()) << "a desktop without a tray is told once at info: "
                                      << warnings.join("\n").toStdString();
    }
    rt::spawn(action()->handleClose());
    // Runs 200 ms past the watchdog, so an exit forced only at that limit would still be counted
    // below.
    settle(SystemAction::kWatchdog + 200);
    EXPECT_EQ(exits, 0) << "a close with minimizeOnExit hides, tray or not";
    EXPECT_TRUE(windowHost->calls.contains(QStringLiteral("hide"))) << windowHost->calls.join(", ").toStdString();
    EXPECT_FALSE(action()->isExiting());
  }
}

// A native refusal reaches the log with the tray exception's own text form, and the next redraw
// tries again.
TEST_F(DesktopPortsTest, ARefusedTrayIsLoggedByItsExceptionsTextForm) {
  start(true);
  // The one refusal is used up by the first redraw. `shown` holds accepted icons only, so it has
  // one entry after two redraws.
  trayHost->failShows = 1;
  rt::spawn(action()->updateTray());
  settle();
  EXPECT_EQ(warnings, QStringList({"[APP] Tray operation failed: TrayException: tray refused"}));
  rt::spawn(action()->updateTray());
  settle();
  EXPECT_EQ(trayHost->shown.size(), 1);
}

TEST_F(DesktopPortsTest, TrayMenuAndClicksReachTheWindowAndTheSystemAction) {
  start(true);
  QList<TrayPortEvent> events;
  auto sub = ports->trayPort()->events->subscribe([&](const TrayPortEvent& e) { events << e; });
  rt::spawn(action()->updateTray());
  settle();
  // Stopped: Show 1024, Auto launch 1025, the shells' submenu 1026 with Bash 1027, exit 1033.
  const bool autoLaunch = container->read(appSettingProvider).autoLaunch;
  select(1025);
  EXPECT_EQ(container->read(appSettingProvider).autoLaunch, !autoLaunch);
  select(1024);
  // The whole list is compared, so the auto launch pick before it must not have touched the
  // window.
  EXPECT_EQ(windowHost->calls, QStringList({"show", "focus", "unskip"}));
  select(1027);
  const QString address = QStringLiteral("http://127.0.0.1:7890");
  EXPECT_EQ(clipboard, QStringList({"export http_proxy=" + address + " https_proxy=" + address + " all_proxy=" + address}));
  trayHost->controller.add(TraySignal{TraySignalKind::iconActivated, 0});
  trayHost->controller.add(TraySignal{TraySignalKind::menuRequested, 0});
  settle();
  // Each of the three picks arrives as the same event whatever its id, and the order is that of
  // the signals.
  EXPECT_EQ(events, QList<TrayPortEvent>({TrayPortEvent::menuItemSelected, TrayPortEvent::menuItemSelected,
                                           TrayPortEvent::menuItemSelected, TrayPortEvent::iconActivated,
                                           TrayPortEvent::menuRequested}));
  auto open = ports->trayPort()->openMenu();
  rt::spawn(std::move(open));
  settle();
  // A menu opened both by the earlier menuRequested signal and by this call would count 2.
  EXPECT_EQ(trayHost->menus, 1);
  select(1033);
  settle(SystemAction::kWatchdog);
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(trayHost->hides, 1) << "exit takes the icon away";
  // The callback refers to the local `events`, while the ports live on until TearDown, so it is
  // cut off here.
  sub.cancel();
}
