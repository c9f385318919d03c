// The window manager: the window is kept from closing on its own, a close hides it (the default)
// or exits, the system's terminate request exits, Control+W only ever hides, Escape pops the root
// navigator, a second start's activation shows the window, minimising saves, the focus flag follows
// the window and the backdrop follows the blur request.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "tests/verdane/common/desktop/fake_desktop_hosts.h"
#include "tests/verdane/providers/fake_system_ports.h"
#include "verdane/common/desktop/window.h"
#include "verdane/common/desktop/window_signals.h"
#include "verdane/manager/window_manager.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/view_colors.h"
#include "platform/toolkit/widgets/dialog.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include <gtest/gtest.h>

using namespace ks;
using kstest::FakePorts;
using tk::test::Tester;

namespace {

// A root navigator whose first page holds a tab's own navigator; other names on the root and every
// page of the tab are plain pages.
tk::ViewPtr tabbedNavigator(std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> root, std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> tab) {
  auto pages = [](const tk::RouteSettings& s) -> tk::RoutePtr {
    return std::make_shared<tk::PageRouteBuilder>(
        [](tk::BuildContext&, tk::Animation*, tk::Animation*) -> tk::ViewPtr { return tk::mk<tk::Focus>(tk::SizedBox::expand()); }, s);
  };
  auto nav = tk::keyed(root, tk::mk<tk::Navigator>());
  nav->onGenerateRoute = [tab, pages](const tk::RouteSettings& s) -> tk::RoutePtr {
    if (s.name != QStringLiteral("/")) return pages(s);
    return std::make_shared<tk::PageRouteBuilder>(
        [tab, pages](tk::BuildContext&, tk::Animation*, tk::Animation*) -> tk::ViewPtr {
          auto inner = tk::keyed(tab, tk::mk<tk::Navigator>());
          inner->onGenerateRoute = pages;
          return inner;
        },
        s);
  };
  return nav;
}

class WindowManagerTest : public ::testing::Test {
 protected:
  void show(bool minimizeOnExit, tk::ViewPtr inner = tk::SizedBox::expand(),
            std::shared_ptr<tk::GlobalKeyBase> rootNavigator = {}) {
    container = std::make_unique<sc::Container>(
        std::vector<sc::Override>{sc::overrideWithValue(systemPortsProvider, static_cast<SystemPorts*>(&ports))});
    keep = container->listen(appSettingProvider, [](const auto&, const auto&) {});
    AppSettingProps settings = container->read(appSettingProvider);
    settings.minimizeOnExit = minimizeOnExit;
    container->notifier(appSettingProvider)->setValue(settings);
    WindowEvents events;
    events.hub = hub;
    events.preventClose = [this]() -> QCoro::Task<> {
      ++preventCalls;
      co_return;
    };
    events.rootNavigator = std::move(rootNavigator);
    auto focus = tk::mk<tk::Focus>(std::move(inner));
    focus->autofocus = true;
    t.pumpView(tk::mk<tk::ProviderScope>(tk::mk<WindowManager>(focus, std::move(events)), container.get()));
    settle();
  }
  void settle() {
    for (int i = 0; i < 3; ++i) {
      t.pump();
      t.loop().runUntilIdle();
    }
  }
  FakePorts ports;
  rt::StreamController<hostlink::WindowSignal> signalStream{true};
  std::shared_ptr<desktop::WindowSignalHub> hub =
      std::make_shared<desktop::WindowSignalHub>([this] { return signalStream.stream(); });
  int preventCalls = 0;
  std::unique_ptr<sc::Container> container;
  sc::Subscription keep;
  Tester t{{400, 300}};
};

TEST_F(WindowManagerTest, ACloseHidesByDefaultAndTheWindowNeverClosesOnItsOwn) {
  show(true);
  EXPECT_EQ(preventCalls, 1);
  signalStream.add(hostlink::WindowSignal::close);
  settle();
  EXPECT_EQ(ports.events, QStringList{"hide"});
  EXPECT_EQ(ports.forceExits, 0);
}

TEST_F(WindowManagerTest, ACloseExitsWhenSoSetAndSoDoesTheSystemsTerminateRequest) {
  for (auto signal : {hostlink::WindowSignal::close, hostlink::WindowSignal::shouldTerminate}) {
    SCOPED_TRACE(int(signal));
    ports = FakePorts();
    show(false);
    signalStream.add(signal);
    settle();
    t.loop().advance(10'000);
    settle();
    EXPECT_TRUE(ports.events.contains("proxy stop")) << ports.events.join(", ").toStdString();
    EXPECT_EQ(ports.forceExits, 1);
    // The manager goes with its container: the next round mounts a fresh one.
    t.pumpView(tk::SizedBox::shrink());
    container.reset();
  }
}

TEST_F(WindowManagerTest, GeometryIsStored120MsAfterTheLastRestoreAndNeverWhileMaximised) {
  show(true);
  WindowProps moved;
  moved.width = 900;
  moved.height = 700;
  moved.left = 40;
  moved.top = 30;
  moved.scale = 1;
  ports.geometry = moved;
  auto signal = [&](hostlink::WindowSignal s, rt::Millis then) {
    signalStream.add(s);
    settle();
    t.loop().advance(then);
    settle();
  };
  // A move or resize alone stores nothing.
  signal(hostlink::WindowSignal::geometryChanged, 500);
  EXPECT_EQ(ports.captures, 0);
  signal(hostlink::WindowSignal::leaveFullScreen, 100);
  signal(hostlink::WindowSignal::unmaximize, 100);
  EXPECT_EQ(ports.captures, 0) << "the second change restarted the wait";
  t.loop().advance(20);
  settle();
  EXPECT_EQ(ports.captures, 1);
  EXPECT_EQ(container->read(windowSettingProvider), moved);

  // Maximising (or minimising, or entering full screen) drops a capture that is waiting.
  for (auto cancel : {hostlink::WindowSignal::maximize, hostlink::WindowSignal::minimize,
                      hostlink::WindowSignal::enterFullScreen}) {
    signal(hostlink::WindowSignal::unmaximize, 60);
    signal(cancel, 500);
  }
  // Minimising also asks for the settings' delayed save, which saves the record as it is: it
  // reads no geometry of its own.
  ASSERT_EQ(ports.saved.size(), 1);
  EXPECT_EQ(ports.captures, 1);
  signal(hostlink::WindowSignal::restore, 120);
  EXPECT_EQ(ports.captures, 2);
}

TEST(HiddenWindowFocusGuard, FocusLeavesAHiddenWindowAndComesBackWhenItShows) {
  Tester t({400, 300});
  auto host = std::make_shared<kstest::FakeWindowHost>();
  desktop::Window window(host);
  auto settle = [&] {
    for (int i = 0; i < 10; ++i) {
      t.loop().advance(10);
      t.pump();
    }
  };
  rt::spawn(window.show());
  settle();
  tk::FocusNode field(QStringLiteral("field"));
  t.pumpView(tk::mk<HiddenWindowFocusGuard>(&window, tk::mk<tk::Focus>(tk::SizedBox::expand(), &field)));
  field.requestFocus();
  settle();
  ASSERT_TRUE(field.hasFocus());

  rt::spawn(window.hide());
  settle();
  EXPECT_FALSE(field.hasFocus()) << "a hidden window holds no focus";
  EXPECT_FALSE(field.focusable());
  rt::spawn(window.show());
  settle();
  EXPECT_TRUE(field.hasFocus()) << "the field that had it gets it back";

  // Focus that was elsewhere when the window hid is not pulled back in.
  field.unfocus();
  settle();
  rt::spawn(window.hide());
  settle();
  rt::spawn(window.show());
  settle();
  EXPECT_FALSE(field.hasFocus());
  t.pumpView(tk::SizedBox::expand());
  field.dispose();
}

TEST_F(WindowManagerTest, ControlWOnlyEverHides) {
  show(false);
  t.sendKeyDown(Qt::Key_W, Qt::ControlModifier);
  settle();
  EXPECT_EQ(ports.events, QStringList{"hide"});
  EXPECT_EQ(ports.forceExits, 0);
}

// Without a tray icon a hidden window comes back through a second start: the close and Control+W
// hide it all the same.
TEST_F(WindowManagerTest, WithoutATrayACloseAndControlWStillHide) {
  ports.tray = false;
  show(true);
  t.sendKeyDown(Qt::Key_W, Qt::ControlModifier);
  settle();
  EXPECT_EQ(ports.events, QStringList{"hide"});
  signalStream.add(hostlink::WindowSignal::close);
  settle();
  t.loop().advance(10'000);
  settle();
  EXPECT_FALSE(ports.events.contains("proxy stop")) << "the exit road ran";
  EXPECT_EQ(ports.events.count("hide"), 2);
  EXPECT_EQ(ports.forceExits, 0);
}

// Escape takes the root navigator's top route away, and does nothing on its first page.
TEST_F(WindowManagerTest, EscapePopsTheRootNavigator) {
  auto key = tk::globalKey<tk::NavigatorState>();
  auto nav = tk::keyed(key, tk::mk<tk::Navigator>());
  nav->onGenerateRoute = [](const tk::RouteSettings& s) -> tk::RoutePtr {
    return std::make_shared<tk::PageRouteBuilder>(
        [](tk::BuildContext&, tk::Animation*, tk::Animation*) { return tk::SizedBox::expand(); }, s);
  };
  show(true, nav, key);
  t.pumpAndSettle();
  key->currentState()->pushNamed(QStringLiteral("/detail"));
  t.pumpAndSettle();
  ASSERT_EQ(key->currentState()->history().size(), 2u);
  t.sendKeyDown(Qt::Key_Escape);
  t.pumpAndSettle();
  settle();
  EXPECT_EQ(key->currentState()->history().size(), 1u);
  t.sendKeyDown(Qt::Key_Escape);
  t.pumpAndSettle();
  EXPECT_EQ(key->currentState()->history().size(), 1u);
  EXPECT_TRUE(ports.events.isEmpty()) << ports.events.join(", ").toStdString();
}

// Escape asks only the root navigator: a sub-page on the shown tab's own navigator stays, as does
// the root navigator's first page, and nothing closes the window.
TEST_F(WindowManagerTest, EscapeLeavesATabsOwnNavigatorAlone) {
  auto root = tk::globalKey<tk::NavigatorState>("root");
  auto tab = tk::globalKey<tk::NavigatorState>("tab");
  show(true, tabbedNavigator(root, tab), root);
  t.pumpAndSettle();
  tab->currentState()->pushNamed(QStringLiteral("/detail"));
  t.pumpAndSettle();
  settle();
  ASSERT_EQ(tab->currentState()->history().size(), 2u);
  for (int i = 0; i < 2; ++i) {
    t.sendKeyDown(Qt::Key_Escape);
    t.pumpAndSettle();
    settle();
  }
  EXPECT_EQ(tab->currentState()->history().size(), 2u);
  EXPECT_EQ(root->currentState()->history().size(), 1u);
  EXPECT_TRUE(ports.events.isEmpty()) << ports.events.join(", ").toStdString();
}

// A form pushed on the root navigator over a tab's sub-page: Escape takes the form away, and the
// next Escape leaves the sub-page where it is.
TEST_F(WindowManagerTest, EscapeTakesTheRootsFormAwayAndNotTheSubPageBelow) {
  auto root = tk::globalKey<tk::NavigatorState>("root");
  auto tab = tk::globalKey<tk::NavigatorState>("tab");
  show(true, tabbedNavigator(root, tab), root);
  t.pumpAndSettle();
  tab->currentState()->pushNamed(QStringLiteral("/proxies"));
  t.pumpAndSettle();
  settle();
  root->currentState()->pushNamed(QStringLiteral("/form"));
  t.pumpAndSettle();
  settle();
  ASSERT_EQ(root->currentState()->history().size(), 2u);
  for (int i = 0; i < 2; ++i) {
    t.sendKeyDown(Qt::Key_Escape);
    t.pumpAndSettle();
    settle();
  }
  EXPECT_EQ(root->currentState()->history().size(), 1u) << "Escape took the form away";
  EXPECT_EQ(tab->currentState()->history().size(), 2u) << "the sub-page stayed";
  EXPECT_TRUE(ports.events.isEmpty()) << ports.events.join(", ").toStdString();
}

// A second start activates the window, also one hidden in the tray, and so does every focus change; minimising saves the settings
// after a quiet time and clears the focus flag, restoring sets it; the screens' state follows.
TEST_F(WindowManagerTest, WindowEventsShowSaveAndFollowTheFocus) {
  auto host = std::make_shared<kstest::FakeWindowHost>();
  desktop::Window window(host);
  ports.service = &window;
  show(true);
  host->calls.clear();
  signalStream.add(hostlink::WindowSignal::activate);
  settle();
  t.loop().advance(100);
  settle();
  EXPECT_TRUE(host->calls.contains("show")) << host->calls.join(", ").toStdString();
  EXPECT_TRUE(window.isVisible());
  // A shown window is activated by every focus change, and each one shows it again (the window's
  // show leaves a shown, active window untouched).
  host->calls.clear();
  signalStream.add(hostlink::WindowSignal::activate);
  settle();
  t.loop().advance(100);
  settle();
  EXPECT_TRUE(host->calls.contains("show")) << host->calls.join(", ").toStdString();
  EXPECT_TRUE(window.isVisible());

  signalStream.add(hostlink::WindowSignal::minimize);
  settle();
  EXPECT_FALSE(container->read(desktopWindowFocusedProvider));
  EXPECT_TRUE(ports.saved.isEmpty()) << "the save waits for a quiet time";
  t.loop().advance(1000);
  settle();
  EXPECT_EQ(ports.saved.size(), 1);
  signalStream.add(hostlink::WindowSignal::restore);
  settle();
  EXPECT_TRUE(container->read(desktopWindowFocusedProvider));

  signalStream.add(hostlink::WindowSignal::screensUnseen);
  settle();
  EXPECT_FALSE(container->read(screensSeenProvider));
  signalStream.add(hostlink::WindowSignal::screensSeen);
  settle();
  EXPECT_TRUE(container->read(screensSeenProvider));
  t.pumpView(tk::SizedBox::shrink());
  container.reset();
}

// A minimise redraws the tray after the next frame, unless the application began to exit first.
TEST_F(WindowManagerTest, AMinimiseRedrawsTheTrayAfterTheFrameUnlessTheAppIsExiting) {
  show(true);
  auto redraws = [&] { return ports.trayUpdates; };
  const int shown = redraws();
  signalStream.add(hostlink::WindowSignal::minimize);
  settle();
  EXPECT_EQ(redraws(), shown + 1);
  signalStream.add(hostlink::WindowSignal::minimize);
  signalStream.add(hostlink::WindowSignal::shouldTerminate);
  t.loop().runUntilIdle();
  ASSERT_TRUE(container->notifier(systemActionProvider)->isExiting());
  const int before = redraws();
  settle();
  EXPECT_EQ(redraws(), before);
  t.loop().advance(10'000);
  settle();
  t.pumpView(tk::SizedBox::shrink());
  container.reset();
}

// The backdrop follows the blur request: the first supported effect with the chrome at half
// opacity over it, and none again when the blur is turned off.
TEST_F(WindowManagerTest, TheBlurRequestReachesTheWindow) {
  auto host = std::make_shared<kstest::FakeWindowHost>();
  host->supported = {hostlink::WindowEffect::blur};
  desktop::Window window(host);
  ports.service = &window;
  show(true);
  auto blur = [&](bool on) {
    ThemeProps theme = container->read(themeSettingProvider);
    theme.sidebarBlur = on;
    container->notifier(themeSettingProvider)->setValue(theme);
    host->calls.clear();
    settle();
    t.loop().advance(100);
    settle();
    return host->calls.filter(QStringLiteral("effect ")).join(", ");
  };
  const QString on = blur(true);
  EXPECT_TRUE(on.startsWith(QStringLiteral("effect blur"))) << on.toStdString();
  EXPECT_EQ(container->read(windowBlurProvider), std::optional<double>(0.5));
  const QString off = blur(false);
  EXPECT_TRUE(off.startsWith(QStringLiteral("effect none"))) << off.toStdString();
  EXPECT_EQ(container->read(windowBlurProvider), std::nullopt);
  t.pumpView(tk::SizedBox::shrink());
  container.reset();
}

}  // namespace

// The native library's life-cycle signals (the window hidden in the tray, back in front) are the
// toolkit's life-cycle, which every observer follows (the shown flag that pauses route probes and
// the run-time ticker): from the start-up placement's first initialisation of the app's window on,
// before any window container listens, while one does and after it went.
TEST_F(WindowManagerTest, TheWindowsLifecycleSignalsAreTheToolkitsLifecycleFromTheFirstInitialisationOn) {
  struct Case {
    const char* when;
    hostlink::WindowSignal signal;
    tk::AppLifecycleState state;
  };
  const Case beforeMount[] = {{"before the mount", hostlink::WindowSignal::lifecycleHidden, tk::AppLifecycleState::hidden},
                              {"before the mount", hostlink::WindowSignal::lifecycleResumed, tk::AppLifecycleState::resumed}};
  const Case mounted[] = {{"mounted", hostlink::WindowSignal::lifecycleHidden, tk::AppLifecycleState::hidden},
                          {"mounted", hostlink::WindowSignal::lifecycleInactive, tk::AppLifecycleState::inactive}};
  const Case afterDisposal[] = {{"after the disposal", hostlink::WindowSignal::lifecycleResumed, tk::AppLifecycleState::resumed},
                                {"after the disposal", hostlink::WindowSignal::lifecycleHidden, tk::AppLifecycleState::hidden}};
  auto expect = [&](const Case& c) {
    signalStream.add(c.signal);
    settle();
    EXPECT_EQ(t.binding().platform().lifecycleState(), c.state) << c.when << ", signal " << int(c.signal);
  };
  // The start-up placement's first call; the native window functions are not there in a test.
  auto initializing = rt::toFuture(appWindowHost(hub)->ensureInitialized());
  settle();
  ASSERT_TRUE(hub->isListening());
  for (const Case& c : beforeMount) expect(c);
  show(true);
  for (const Case& c : mounted) expect(c);
  t.pumpView(tk::SizedBox::shrink());
  container.reset();
  for (const Case& c : afterDisposal) expect(c);
}
