// The window manager: the window is kept from closing on its own, a close hides it (the default)
// or exits, the system's terminate request exits, and Control+W only ever hides.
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
#include <gtest/gtest.h>

using namespace ks;
using kstest::FakePorts;
using tk::test::Tester;

namespace {

class WindowManagerTest : public ::testing::Test {
 protected:
  void show(bool minimizeOnExit) {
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
    auto focus = tk::mk<tk::Focus>(tk::SizedBox::expand());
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

TEST_F(WindowManagerTest, GeometryIsStored120MsAfterTheLastMoveAndNeverWhileMaximised) {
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
  signal(hostlink::WindowSignal::geometryChanged, 100);
  signal(hostlink::WindowSignal::geometryChanged, 100);
  EXPECT_EQ(ports.captures, 0) << "the second move restarted the wait";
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

// A window hidden without a tray icon could never come back: without a tray the close exits
// and Control+W leaves the window alone.
TEST_F(WindowManagerTest, WithoutATrayACloseExitsAndControlWKeepsTheWindow) {
  ports.tray = false;
  show(true);
  t.sendKeyDown(Qt::Key_W, Qt::ControlModifier);
  settle();
  EXPECT_TRUE(ports.events.isEmpty()) << ports.events.join(", ").toStdString();
  signalStream.add(hostlink::WindowSignal::close);
  settle();
  t.loop().advance(10'000);
  settle();
  EXPECT_TRUE(ports.events.contains("proxy stop")) << "the exit road ran";
  EXPECT_EQ(ports.forceExits, 1);
}

}  // namespace
