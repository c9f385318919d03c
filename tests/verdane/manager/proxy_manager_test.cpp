// The system-proxy manager: the start-up recovery comes before any change, every new proxy state
// is one queued change followed by the matching marker, and the guard re-applies on its period.
#include "verdane/manager/proxy_manager.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "verdane/providers/runtime_options.h"
#include "verdane/providers/runtime_state.h"
#include <gtest/gtest.h>

using namespace ks;
using tk::test::Tester;

namespace {

class TestProxyState final : public HeldValue<ProxyState> {};
inline constexpr sc::NotifierProvider<TestProxyState> testProxyStateProvider{"testProxyStateProvider", sc::keepAlive};
class TestGuard final : public HeldValue<std::optional<ProxyGuardParams>> {};
inline constexpr sc::NotifierProvider<TestGuard> testGuardProvider{"testGuardProvider", sc::keepAlive};

ProxyState on(int64_t port) {
  ProxyState s;
  s.isStart = true;
  s.systemProxy = true;
  s.port = port;
  return s;
}
ProxyState off() { return ProxyState{}; }

// Records what the manager drives, in order; the recovery completes when the test says so.
struct Recorder {
  QStringList calls;
  rt::Completer<void> recovery;
  bool holdRecovery = false;
  SystemProxyPort port() {
    SystemProxyPort p;
    p.recoverFromAbnormalExit = [this]() -> QCoro::Task<void> {
      calls << "recover";
      if (holdRecovery) co_await recovery.future();
      calls << "recovered";
    };
    p.apply = [this](ProxyState s) -> QCoro::Task<void> {
      calls << QStringLiteral("apply %1 %2").arg(s.isStart && s.systemProxy ? "on" : "off").arg(s.port);
      co_return;
    };
    p.markProxyActive = [this]() -> QCoro::Task<void> {
      calls << "mark";
      co_return;
    };
    p.clearProxyMarker = [this]() -> QCoro::Task<void> {
      calls << "clear";
      co_return;
    };
    return p;
  }
};

class ProxyManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port = recorder.port();
    root = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(systemProxyPortProvider, &port),
        sc::overrideBuild(proxyStateProvider, [](sc::Ref ref) { return ref.watch(testProxyStateProvider); }),
        sc::overrideBuild(proxyGuardParamsProvider, [](sc::Ref ref) { return ref.watch(testGuardProvider); })});
  }
  void mount() {
    tester.pumpView(tk::mk<tk::ProviderScope>(tk::mk<ProxyManager>(tk::SizedBox::expand()), root.get()));
    settle();
  }
  void settle() {
    tester.loop().runUntilIdle();
    tester.loop().checkpoint();
  }
  void setState(const ProxyState& s) {
    root->notifier(testProxyStateProvider)->setState(s);
    settle();
  }
  void setGuard(std::optional<ProxyGuardParams> g) {
    root->notifier(testGuardProvider)->setState(std::move(g));
    settle();
  }
  int appliesDuring(int seconds) {
    const int before = int(recorder.calls.filter("apply").size());
    tester.loop().advance(rt::Millis(int64_t(seconds) * 1000));
    settle();
    return int(recorder.calls.filter("apply").size()) - before;
  }

  Recorder recorder;
  SystemProxyPort port;
  std::unique_ptr<sc::Container> root;  // outlives the tester's tree
  Tester tester{{100, 100}};
};

}  // namespace

// The recovery's stop can never undo a change of this process: changes made while it runs wait
// for it, then run in the order they were made, each followed by its marker.
TEST_F(ProxyManagerTest, ChangesWaitForTheRecoveryAndRunInOrderWithTheirMarkers) {
  recorder.holdRecovery = true;
  mount();
  setState(on(7890));
  setState(off());
  setState(on(7891));
  EXPECT_EQ(recorder.calls, QStringList{"recover"});

  recorder.recovery.complete();
  settle();
  EXPECT_EQ(recorder.calls, (QStringList{"recover", "recovered", "apply off 0", "clear", "apply on 7890", "mark",
                                         "apply off 0", "clear", "apply on 7891", "mark"}));

  // An equal state is no change.
  setState(on(7891));
  EXPECT_EQ(recorder.calls.filter("apply").size(), 4);
}

TEST(ProxyGuardInterval, IsClampedToFiveToSixHundredSeconds) {
  const std::pair<int64_t, int64_t> cases[] = {{2, 5}, {5, 5}, {30, 30}, {600, 600}, {1000, 600}, {-1, 5}};
  for (const auto& [configured, expected] : cases) EXPECT_EQ(proxyGuardIntervalSeconds(configured), expected) << configured;
}

// The guard re-applies the state in force on its period, restarts with a new period and stops with
// the proxy.
TEST_F(ProxyManagerTest, GuardReappliesOnItsPeriodAndStopsWithTheProxy) {
  mount();
  setState(on(7890));
  ProxyGuardParams g;
  g.port = 7890;
  g.interval = 5;
  setGuard(g);
  EXPECT_EQ(appliesDuring(4), 0);
  EXPECT_EQ(appliesDuring(1), 1);
  EXPECT_EQ(recorder.calls.mid(recorder.calls.size() - 2), (QStringList{"apply on 7890", "mark"}));
  EXPECT_EQ(appliesDuring(10), 2);

  g.interval = 600;
  setGuard(g);
  EXPECT_EQ(appliesDuring(599), 0);
  EXPECT_EQ(appliesDuring(1), 1);

  setGuard(std::nullopt);
  setState(off());
  EXPECT_EQ(appliesDuring(1200), 0);
}

// Once the manager is gone, its guard no longer touches the system setting.
TEST_F(ProxyManagerTest, DisposalStopsTheGuard) {
  mount();
  setState(on(7890));
  ProxyGuardParams g;
  g.interval = 5;
  setGuard(g);
  tester.pumpView(tk::SizedBox::expand());
  settle();
  EXPECT_EQ(appliesDuring(30), 0);
}
