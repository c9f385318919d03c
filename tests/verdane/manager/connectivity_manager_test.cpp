// The connectivity manager: the Wi-Fi name is read only when it matters and a newer read always
// wins; every native event reaches the root's handler.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "verdane/manager/connectivity.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/models/app/settings/vpn_providers.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/runtime_wifi.h"
#include "tests/support/log_capture.h"
#include <gtest/gtest.h>

using namespace ks;
using tk::test::Tester;

namespace {

class ConnectivityManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port.changes = [this] { return events.stream(); };
    port.readSsid = [this]() -> QCoro::Task<std::optional<QString>> {
      rt::Completer<std::optional<QString>> c;
      reads.push_back(c);
      co_return co_await c.future();
    };
    root = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(connectivityPortProvider, &port),
        sc::overrideWithValue(safeModeProvider, false)});
    root->notifier(locationPermissionsProvider)->setState(WifiSsidPermission::granted);
    tester.pumpView(tk::mk<tk::ProviderScope>(
        tk::mk<ConnectivityManager>([this](const hostlink::NetworkState& e) { heard.push_back(e); },
                                    tk::SizedBox::expand()),
        root.get()));
    settle();
  }
  void settle() {
    tester.loop().runUntilIdle();
    tester.loop().checkpoint();
  }
  void event(bool wifi) {
    events.add(hostlink::NetworkState{wifi, false});
    settle();
  }
  std::optional<QString> ssid() { return root->read(currentSSIDProvider); }

  rt::StreamController<hostlink::NetworkState> events{true};
  ConnectivityPort port;
  std::vector<rt::Completer<std::optional<QString>>> reads;
  std::vector<hostlink::NetworkState> heard;
  std::unique_ptr<sc::Container> root;
  Tester tester{{100, 100}};
};

}  // namespace

TEST_F(ConnectivityManagerTest, ReadsTheNameOnlyWithExcludedNetworksAndANewerReadWins) {
  kstest::LogCapture log;
  event(true);
  EXPECT_TRUE(reads.empty());  // nothing excluded: no read
  EXPECT_EQ(ssid(), std::nullopt);
  ASSERT_EQ(heard.size(), 1u);

  root->notifier(excludeSSIDsProvider)->setState(QStringList{"Office"});
  settle();
  ASSERT_EQ(reads.size(), 1u);  // the first excluded name triggers a read

  event(true);
  ASSERT_EQ(reads.size(), 2u);
  reads[1].complete(QStringLiteral("Home"));
  settle();
  EXPECT_EQ(ssid(), "Home");
  EXPECT_TRUE(log.has("Wi-fi SSID: Home"));
  reads[0].complete(QStringLiteral("Office"));  // older, finished later: dropped
  settle();
  EXPECT_EQ(ssid(), "Home");

  event(false);  // off Wi-Fi: none, without a read, even while an older read is pending
  EXPECT_EQ(reads.size(), 2u);
  EXPECT_EQ(ssid(), std::nullopt);
  EXPECT_EQ(heard.size(), 3u);
}

// The Wi-Fi permission never keeps the reader from being asked (the reader answers as the system
// lets it), and each change between granted and not granted reads again.
TEST_F(ConnectivityManagerTest, TheReaderIsAskedWhateverThePermissionAndAChangeOfItReadsAgain) {
  root->notifier(excludeSSIDsProvider)->setState(QStringList{"Office"});
  root->notifier(locationPermissionsProvider)->setState(WifiSsidPermission::denied);
  settle();
  event(true);
  ASSERT_EQ(reads.size(), 1u) << "on Wi-Fi with an excluded name and no permission, the reader was not asked";
  reads.back().complete(std::nullopt);
  settle();
  EXPECT_EQ(ssid(), std::nullopt);
  struct Step {
    WifiSsidPermission permission;
    std::optional<QString> answer;
  };
  const Step steps[] = {{WifiSsidPermission::granted, QStringLiteral("Office")},
                        {WifiSsidPermission::permanentlyDenied, std::nullopt},
                        {WifiSsidPermission::granted, QStringLiteral("Office")}};
  for (const Step& step : steps) {
    SCOPED_TRACE(int(step.permission));
    const size_t before = reads.size();
    root->notifier(locationPermissionsProvider)->setState(step.permission);
    settle();
    ASSERT_EQ(reads.size(), before + 1) << "a change of the permission did not read again";
    reads.back().complete(step.answer);
    settle();
    EXPECT_EQ(ssid(), step.answer);
  }
}
