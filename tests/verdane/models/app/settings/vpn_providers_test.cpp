#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/models/app/settings/vpn_providers.h"
#include "platform/runtime/runtime.h"
#include <gtest/gtest.h>

using namespace ks;

namespace {

class VpnProviders : public ::testing::Test {
 protected:
  void SetUp() override { loop = std::make_unique<rt::TestLoop>(); }
  void TearDown() override { loop.reset(); }
  // Runs turns and background workers until nothing is left.
  void settle() {
    for (int quiet = 0; quiet < 2;) {
      loop->waitForWorkers();
      quiet = loop->runUntilIdle() == 0 ? quiet + 1 : 0;
    }
  }
  template <class P>
  auto settled(sc::Container& c, const P& p) {
    auto sub = c.listen(p, [](const auto&, const auto&) {});
    settle();
    return c.read(p).requireValue();
  }
  std::unique_ptr<rt::TestLoop> loop;
};

Config withAuth(bool enable, const QString& user) {
  Config c;
  c.networkProps.authentication.enable = enable;
  c.networkProps.authentication.username = user;
  c.networkProps.authentication.password = QStringLiteral("pw");
  return c;
}

}  // namespace

TEST(VpnOptionsRecord, WrittenWithFieldNamesAsKeys) {
  VpnOptions o;
  o.congestionController = QStringLiteral("bbr");
  QStringList keys;
  const Json j = o.toJson();
  for (auto it = j.begin(); it != j.end(); ++it) keys << toQ(it.key());
  EXPECT_EQ(keys, (QStringList{"enable", "port", "ipv6", "dnsHijacking", "accessControlProps", "allowBypass",
                               "systemProxy", "bypassDomain", "stack", "routeAddress", "mtu", "congestionController"}));
  EXPECT_TRUE(j["accessControlProps"].contains("isFilterSystemApp"));
  EXPECT_TRUE(VpnOptions{}.toJson()["congestionController"].is_null());
}

TEST_F(VpnProviders, SafeModeAndCredentialsTurnSwitchesOff) {
  struct Case {
    const char* what;
    Config config;
    bool safeMode;
    bool enable;
    bool systemProxy;
  };
  const Case cases[] = {{"defaults", Config{}, false, true, true},
                        {"safe mode", Config{}, true, false, false},
                        {"credentials", withAuth(true, "u"), false, true, false},
                        {"empty user name", withAuth(true, ""), false, true, true},
                        {"authentication off", withAuth(false, "u"), false, true, true}};
  for (const auto& tc : cases) {
    auto overrides = buildConfigOverrides(tc.config);
    overrides.push_back(sc::overrideWithValue(safeModeProvider, tc.safeMode));
    sc::Container c(overrides);
    const VpnOptions o = settled(c, vpnOptionsProvider);
    EXPECT_EQ(o.enable, tc.enable) << tc.what;
    EXPECT_EQ(o.systemProxy, tc.systemProxy) << tc.what;
    EXPECT_EQ(o.port, tc.config.patchClashConfig.mixedPort) << tc.what;
    EXPECT_EQ(o.stack, "mips") << tc.what;
    EXPECT_EQ(o.bypassDomain, tc.config.networkProps.bypassDomain) << tc.what;
  }
}

TEST_F(VpnProviders, RouteListFollowsOnlyTheRouteSettings) {
  Config config;
  config.networkProps.bypassPrivateRoute = true;
  config.patchClashConfig.tun.routeAddress = {"0.0.0.0/1"};
  sc::Container c(buildConfigOverrides(config));
  auto sub = c.listen(vpnOptionsProvider, [](const auto&, const auto&) {});
  settle();
  const QStringList routes = c.read(vpnRouteAddressProvider).requireValue();
  EXPECT_FALSE(routes.isEmpty());
  EXPECT_FALSE(routes.contains("0.0.0.0/1"));  // the private ranges are cut out of it
  EXPECT_EQ(c.read(vpnOptionsProvider).requireValue().routeAddress, routes);

  // A TUN change outside the route lists leaves the routes alone; the options follow.
  int routeBuilds = 0;
  auto counter = c.listen(vpnRouteAddressProvider, [&](const auto&, const auto&) { ++routeBuilds; });
  c.notifier(patchClashConfigProvider)->update([](PatchClashConfig p) {
    p.tun.mtu = 1400;
    return p;
  });
  settle();
  EXPECT_EQ(routeBuilds, 0);
  EXPECT_EQ(c.read(vpnOptionsProvider).requireValue().mtu, 1400);

  c.notifier(networkSettingProvider)->update([](NetworkProps n) {
    n.bypassPrivateRoute = false;
    return n;
  });
  settle();
  // A family without routes counts as its whole address space.
  EXPECT_EQ(c.read(vpnRouteAddressProvider).requireValue(), (QStringList{"0.0.0.0/1", "::/0"}));
}

TEST_F(VpnProviders, EmptyRoutesStayEmptyAndTheVpnCellsOutliveTheirWatchers) {
  Config config;
  config.networkProps.bypassPrivateRoute = false;
  sc::Container c(buildConfigOverrides(config));
  EXPECT_TRUE(settled(c, vpnRouteAddressProvider).isEmpty());
  loop->checkpoint();
  EXPECT_TRUE(c.exists(vpnRouteAddressProvider));

  sc::Container other;
  EXPECT_TRUE(settled(other, enabledMitmModulesProvider).isEmpty());
  loop->checkpoint();
  EXPECT_FALSE(other.exists(enabledMitmModulesProvider));
}
