#include "test_support.h"
#include "verdane/models/config/cidr.h"
#include "verdane/models/config/mitm.h"
#include "verdane/models/config/tun.h"
#include <gtest/gtest.h>

using namespace ks;
using kstest::J;

TEST(Tun, DefaultsAndMtuReading) {
  const Tun t = Tun::fromJson(J("{}"));
  EXPECT_EQ(t.device, "Kestrova");
  EXPECT_EQ(t.stack, TunStack::mips);
  EXPECT_EQ(t.mtu, 9000);
  EXPECT_EQ(t.congestionController, "cubic");
  const ProfileTun p = ProfileTun::fromJson(J("{}"));
  EXPECT_EQ(p.dnsHijack, QStringList{"any:53"});
  EXPECT_EQ(p.udpTimeout, 300);
  struct Case { const char* mtu; int64_t tun; int64_t profile; };
  for (auto c : {Case{"0", 9000, 0}, Case{"-1", 9000, -1}, Case{"576", 1280, 576}, Case{"1500", 1500, 1500},
                 Case{"70000", 65535, 70000}, Case{"1500.9", 1500, 1500}}) {
    const std::string j = std::string(R"({"mtu":)") + c.mtu + "}";
    EXPECT_EQ(Tun::fromJson(J(j.c_str())).mtu, c.tun) << c.mtu;
    EXPECT_EQ(ProfileTun::fromJson(J(j.c_str())).mtu, c.profile) << c.mtu;
  }
  EXPECT_EQ(Tun::fromJson(J(R"({"congestion-controller":""})")).congestionController, "cubic");
  EXPECT_EQ(ProfileTun::fromJson(J(R"({"congestion-controller":""})")).congestionController, "");
  EXPECT_TRUE(t.toString().startsWith("Tun(enable: false, device: Kestrova"));
}

TEST(Tun, DamagedStoredTunIsSalvaged) {
  kstest::LogCapture log;
  const Tun t = Tun::safeFormJson(J(R"({"stack":"warp","route-address":["1.0.0.0/8",3]})"));
  EXPECT_EQ(t.stack, TunStack::mips);
  EXPECT_EQ(t.routeAddress, QStringList{"1.0.0.0/8"});
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].startsWith("[APP] Discarded damaged tun config values stack, route-address[1]: "));
  EXPECT_EQ(Tun::safeFormJson(std::nullopt), Tun{});
  EXPECT_THROW(Tun::fromJson(J(R"({"stack":"warp"})")), ArgumentError);
  EXPECT_THROW(ProfileTun::fromJson(J(R"({"include-uid":["a"]})")), FormatError);
}

TEST(Tun, CoreJsonAndRoutes) {
  Tun t;
  EXPECT_EQ(t.coreJson().dump(), R"({"enable":false,"device":"Kestrova","stack":"mips","auto-route":true})");
  t.routeExcludeAddress = {"9.9.9.0/24"};
  EXPECT_EQ(t.excludedRoutes(false), QStringList{"9.9.9.0/24"});
  EXPECT_EQ(t.excludedRoutes(true).size(), 12);
  EXPECT_EQ(t.excludedRoutes(true).last(), "ff00::/8");
  Tun empty;
  EXPECT_TRUE(empty.vpnRouteAddressNow(false).isEmpty());
  const QStringList all = empty.vpnRouteAddress(true).result();
  QStringList v4;
  for (const auto& r : all)
    if (!r.contains(':')) v4 << r;
  EXPECT_EQ(v4.size(), 74);
  EXPECT_EQ(v4.mid(0, 5), (QStringList{"1.0.0.0/8", "2.0.0.0/7", "4.0.0.0/6", "8.0.0.0/7", "11.0.0.0/8"}));
  Tun ten;
  ten.routeAddress = {"10.0.0.0/8"};
  EXPECT_EQ(ten.vpnRouteAddressNow(false), (QStringList{"10.0.0.0/8", "::/0"}));
}

TEST(Cidr, Subtraction) {
  struct Case { QStringList routes, excludes, expected; };
  const Case cases[] = {
      {{"10.0.0.0/8"}, {"10.128.0.0/9"}, {"10.0.0.0/9", "::/0"}},
      {{"10.1.2.3/8", "bad", "1.2.3.4"}, {}, {"10.0.0.0/8", "::/0"}},
      {{"10.0.0.0/9", "10.128.0.0/9"}, {}, {"10.0.0.0/8", "::/0"}},
      {{"2001:db8::/32"}, {"2001:db8::/33"}, {"0.0.0.0/0", "2001:db8:8000::/33"}},
      {{"192.168.0.0/24"}, {"192.168.0.0/24"}, {"::/0"}},
  };
  for (const auto& c : cases) EXPECT_EQ(subtractCidrs(c.routes, c.excludes), c.expected) << c.routes.join(',').toStdString();
}

TEST(Tun, NumberRangesAndPorts) {
  struct Case { const char* text; std::optional<QList<int64_t>> value; };
  QStringList many;
  for (int i = 0; i < 28; ++i) many << QString::number(i);
  const QString ok28 = many.join(',');
  const QString bad29 = ok28 + ",99";
  const Case cases[] = {
      {"*", std::nullopt}, {"", std::nullopt}, {"80", QList<int64_t>{80}},
      {"80,443/8000-8080", QList<int64_t>{80, 443, 8000, 8080}}, {"[1000-2000]", QList<int64_t>{1000, 2000}},
      {"1-2-3", std::nullopt}, {"8a", std::nullopt}, {"-5", std::nullopt}, {"10-", std::nullopt},
      {"0x10,+7", QList<int64_t>{16, 7}}, {"0x1F", QList<int64_t>{31}}, {"0X1F", std::nullopt},
      {"80,0X50", std::nullopt}, {"9000-8000", QList<int64_t>{9000, 8000}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseRanges(c.text), c.value) << c.text;
  EXPECT_EQ(parseRanges(ok28)->size(), 28);
  EXPECT_FALSE(parseRanges(bad29).has_value());
  EXPECT_EQ(formJsonPorts(J(R"([443,"8000-9000"])")), (QStringList{"443", "8000-9000"}));
  EXPECT_TRUE(formJsonPorts(std::nullopt).isEmpty());
}

TEST(Mitm, DefaultsAndCoreJson) {
  const Mitm m = Mitm::fromJson(J("{}"));
  EXPECT_FALSE(m.enable);
  EXPECT_TRUE(m.autoQuicBlock);
  EXPECT_FALSE(m.trustedFingerprint.has_value());
  EXPECT_EQ(m.captureLimit(), 2000);
  const Json core = m.coreJson(MitmRules{});
  std::vector<std::string> keys;
  for (auto it = core.begin(); it != core.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"enable", "skip-server-cert-verify", "auto-quic-block", "h2", "hostname",
                                            "url-rewrite", "header-rewrite", "body-rewrite", "map-local",
                                            "request-body-mock", "client-source-address",
                                            "skip-server-cert-verify-hostname", "script", "decrypt-tls",
                                            "ca-fingerprint", "limits"}));
  EXPECT_EQ(core["h2"], false);
  EXPECT_EQ(core["decrypt-tls"], false);
  EXPECT_EQ(core["ca-fingerprint"], "");
  EXPECT_EQ(core["limits"], mitmLimits());
  EXPECT_EQ(core["hostname"], Json::array());
}

TEST(Mitm, FingerprintCaptureAndHosts) {
  Mitm m;
  m.trustedFingerprint = "AB:CD";
  m.decryptUntrusted = true;
  EXPECT_EQ(m.coreJson({})["decrypt-tls"], true);
  EXPECT_EQ(m.coreJson({})["ca-fingerprint"], "");
  m.decryptUntrusted = false;
  EXPECT_EQ(m.coreJson({})["ca-fingerprint"], "AB:CD");
  MitmRules rules;
  rules.h2 = true;
  rules.lists.insert(MitmList::hostname, Json::array({"x.com"}));
  EXPECT_EQ(m.coreJson(rules)["h2"], true);
  EXPECT_EQ(m.coreJson(rules)["hostname"], Json::array({"x.com"}));
  m.captureEntries = 500;
  EXPECT_EQ(m.captureLimit(), 500);
  EXPECT_EQ(m.coreJson({})["limits"]["capture-entries"], 500);
  Mitm h;
  h.hostname = {"-a.com", "b.com", "a.com"};
  EXPECT_EQ(h.decryptingHost("a.com").hostname, (QStringList{"a.com", "b.com"}));
  EXPECT_EQ(h.excludingHost("a.com").hostname, (QStringList{"-a.com", "b.com"}));
  EXPECT_EQ(Mitm{}.decryptingHost("a.com").hostname, QStringList{"a.com"});
  EXPECT_EQ(Mitm::fromJson(J(R"({"capture-entries":12.9})")).captureEntries, 12);
}
