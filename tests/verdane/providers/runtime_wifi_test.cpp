// The Wi-Fi name permission on virtual time over a scripted Wi-Fi host: a permanent refusal
// yields only to a grant, a denied answer is asked about once per filling of the excluded
// networks, safe mode asks nothing, and failures of the platform are logged, not raised.
#include "hostlink/bridge.h"
#include "hostlink/wifi.h"
#include "tests/support/state_test.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/models/app/settings/vpn_providers.h"
#include "verdane/providers/runtime_wifi.h"

using namespace ks;
using HostPermission = hostlink::WifiSsidPermission;

namespace {

// Stands in for the platform: a test sets the answers and failures, then reads the call counts.
// Both counters go up before a scripted failure is thrown, so failed calls are counted as well.
class ScriptedWifi : public hostlink::WifiSsidHost {
 public:
  QList<HostPermission> checks;  // answered in turn; the last repeats
  HostPermission requestAnswer = HostPermission::granted;
  bool failCheck = false, failRequest = false;
  std::optional<rt::Completer<HostPermission>> requestGate;  // set: requests wait for it
  int checkCalls = 0, requestCalls = 0;
  QCoro::Task<HostPermission> checkPermission() override {
    // The index stops at the last entry, so {denied} answers denied on each call. With an empty
    // list the index is -1, for which QList::value returns a default-constructed permission.
    const HostPermission p = checks.value(std::min<qsizetype>(checkCalls++, checks.size() - 1));
    if (failCheck) throw hostlink::HostLinkTextError(QStringLiteral("no wlan service"));
    co_return p;
  }
  QCoro::Task<HostPermission> requestPermission() override {
    ++requestCalls;
    if (failRequest) throw hostlink::HostLinkTextError(QStringLiteral("dialog refused"));
    if (requestGate) {
      auto gate = requestGate->future();
      co_return co_await gate;
    }
    const HostPermission answer = requestAnswer;
    co_return answer;
  }
  QCoro::Task<std::optional<QString>> currentSsid() override { co_return std::nullopt; }
};

class WifiPermission : public kstest::StateTest {
 protected:
  // Called by the test itself, not from SetUp, because safe mode has to be chosen before the
  // container is built. The container gets a bare pointer to the manager, so the manager must live
  // at least as long.
  void start(bool safeMode = false) {
    host = std::make_shared<ScriptedWifi>();
    manager = std::make_unique<hostlink::WifiSsidManager>(host);
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(wifiSsidManagerProvider, manager.get()), sc::overrideWithValue(safeModeProvider, safeMode)});
    subs.push_back(container->listen(excludeSSIDsProvider, [](const auto&, const auto&) {}));
  }
  void TearDown() override {
    // Subscriptions go before the container they listen to, and the container before the base
    // fixture is torn down.
    subs.clear();
    container.reset();
    StateTest::TearDown();
  }
  // Runs the refresh to its end before returning, so the caller can check the state and call
  // counts at once.
  void refresh() {
    rt::spawn(container->notifier(locationPermissionsProvider)->refresh(), QStringLiteral("refresh"));
    loop->runUntilIdle();
  }
  void exclude(QStringList names) { container->notifier(excludeSSIDsProvider)->setValue(std::move(names)); }
  WifiSsidPermission state() { return container->read(locationPermissionsProvider); }

  std::shared_ptr<ScriptedWifi> host;
  std::unique_ptr<hostlink::WifiSsidManager> manager;
  std::unique_ptr<sc::Container> container;
  std::vector<sc::Subscription> subs;
};

}  // namespace

TEST_F(WifiPermission, APermanentRefusalYieldsOnlyToAGrant) {
  start();
  // Each row builds on the state left by the one before. A plain denied does not soften a
  // permanent refusal in the second row, but after the grant in the third the same answer is taken
  // as it is.
  struct Step {
    HostPermission answer;
    WifiSsidPermission state;
  } steps[] = {
      {HostPermission::permanentlyDenied, WifiSsidPermission::permanentlyDenied},
      {HostPermission::denied, WifiSsidPermission::permanentlyDenied},
      {HostPermission::granted, WifiSsidPermission::granted},
      {HostPermission::denied, WifiSsidPermission::denied},
  };
  for (const Step& s : steps) {
    host->checks = {s.answer};
    host->checkCalls = 0;
    refresh();
    EXPECT_EQ(state(), s.state) << enumName(s.answer).toStdString();
  }
  EXPECT_EQ(host->requestCalls, 0) << "no excluded networks: nothing is asked";
}

TEST_F(WifiPermission, ADeniedAnswerIsAskedOncePerFillingOfTheExcludedNetworks) {
  start();
  host->checks = {HostPermission::denied};
  host->requestAnswer = HostPermission::denied;
  // Both refreshes see denied with a network excluded, but the second does not ask again. Emptying
  // the list and refreshing ends this filling, so "cafe" leads to the second request.
  exclude({QStringLiteral("office")});
  refresh();
  refresh();
  EXPECT_EQ(host->requestCalls, 1);
  exclude({});
  refresh();
  exclude({QStringLiteral("cafe")});
  refresh();
  EXPECT_EQ(host->requestCalls, 2);
  // A grant asked for is the state.
  exclude({});
  refresh();
  host->requestAnswer = HostPermission::granted;
  exclude({QStringLiteral("office")});
  refresh();
  EXPECT_EQ(state(), WifiSsidPermission::granted);
}

TEST_F(WifiPermission, PlatformFailuresAreLoggedAndSafeModeAsksNothing) {
  start();
  host->checks = {HostPermission::denied};
  exclude({QStringLiteral("office")});
  // The failure ends in one warning and the refresh itself completes. Since a failed request does
  // not use up the one question per filling, the next refresh asks again, giving two calls.
  host->failRequest = true;
  refresh();
  EXPECT_EQ(warnings.filter(QStringLiteral("requestPermission error ")).size(), 1);
  host->failRequest = false;
  refresh();
  EXPECT_EQ(host->requestCalls, 2) << "a failed request did not count as asked";
  host->failCheck = true;
  refresh();
  EXPECT_EQ(warnings.filter(QStringLiteral("checkPermission error ")).size(), 1);

  // The old subscription is dropped before start() replaces the container it belongs to. The new
  // host has its own counters, so zero checks below speaks for safe mode alone, and the state
  // stays denied although the host would grant.
  subs.clear();
  start(true);
  host->checks = {HostPermission::granted};
  refresh();
  EXPECT_EQ(host->checkCalls, 0);
  EXPECT_EQ(state(), WifiSsidPermission::denied);
}

TEST_F(WifiPermission, ARequestWhileOneRunsGivesNothing) {
  start();
  host->requestGate.emplace();
  // A copy of the completer shares its result with the one in the host, so completing it here
  // releases the request that waits there.
  auto gate = *host->requestGate;
  auto permissions = container->notifier(locationPermissionsProvider);
  auto first = rt::toFuture(permissions->request());
  loop->runUntilIdle();
  // The first request is still waiting at the gate. The second ends at once with an empty answer
  // and does not reach the host, so the call count stays at 1.
  auto second = rt::toFuture(permissions->request());
  loop->runUntilIdle();
  ASSERT_TRUE(second.isDone());
  EXPECT_FALSE(second.get().has_value());
  EXPECT_EQ(host->requestCalls, 1);
  // The answer goes to the first caller and becomes the provider's state as well.
  gate.complete(HostPermission::granted);
  loop->runUntilIdle();
  ASSERT_TRUE(first.isDone());
  EXPECT_EQ(first.get(), std::optional<WifiSsidPermission>(WifiSsidPermission::granted));
  EXPECT_EQ(state(), WifiSsidPermission::granted);
  // The mark is cleared: the next request asks again.
  host->requestGate.reset();
  auto third = rt::toFuture(permissions->request());
  loop->runUntilIdle();
  EXPECT_EQ(host->requestCalls, 2);
}
