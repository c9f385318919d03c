// The window manager: the window is kept from closing on its own, a close hides it (the default)
// or exits, the system's terminate request exits, and Control+W only ever hides.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "tests/verdane/providers/fake_system_ports.h"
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
    events.signalStream = [this] { return signalStream.stream(); };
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
    container.reset();
  }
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
