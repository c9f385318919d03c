#include "module_test_util.h"

using namespace ks;

namespace {

MitmListEdit ins(QStringList v) { return {false, std::move(v), {}}; }
MitmListEdit app(QStringList v) { return {false, {}, std::move(v)}; }
MitmListEdit rep(QStringList v) { return {true, std::move(v), {}}; }

TEST(MitmListEdit, ThenCombinesLaterEdits) {
  EXPECT_EQ(ins({"a"}).then(ins({"b"})).insert, (QStringList{"b", "a"}));
  EXPECT_EQ(app({"x"}).then(rep({"y"})), rep({"y"}));
  const auto e = rep({"x"}).then(app({"y"}));
  EXPECT_TRUE(e.replace);
  EXPECT_EQ(e.insert, QStringList{"x"});
  EXPECT_EQ(e.append, QStringList{"y"});
}

TEST(MitmListEdit, ApplyToKeepsFirstOccurrence) {
  EXPECT_EQ(ins({"a"}).applyTo({"a", "b"}), (QStringList{"a", "b"}));
  EXPECT_EQ(rep({}).applyTo({"a", "b"}), QStringList{});
  EXPECT_EQ((MitmListEdit{false, {"i"}, {"z", "a"}}).applyTo({"a", "b"}), (QStringList{"i", "a", "b", "z"}));
}

struct ServerCase {
  const char* in;
  const char* out;  // nullptr: refused
};

TEST(MitmDnsServer, Normalises) {
  const ServerCase cases[] = {{"system", "system://"},
                              {" syslib ", "system://"},
                              {"h3://dns.example/q", "https://dns.example/q#h3=true"},
                              {"h3://dns.example/q#ecs=1", "https://dns.example/q#ecs=1&h3=true"},
                              {"tls://1.1.1.1", "tls://1.1.1.1"},
                              {"192.0.2.1:53", "192.0.2.1:53"},
                              {"[2001:db8::1]:53", "[2001:db8::1]:53"},
                              {"999.1.1.1", nullptr},
                              // Leading zeros are refused as the forms refuse them.
                              {"010.0.0.1", nullptr},
                              {"010.0.0.1:53", nullptr},
                              {"dns.example", nullptr},
                              {"ftp://x", nullptr}};
  for (const auto& c : cases) {
    auto r = mitmDnsServer(QString::fromUtf8(c.in));
    if (c.out) EXPECT_EQ(r, std::optional<QString>(QString::fromUtf8(c.out))) << c.in;
    else EXPECT_EQ(r, std::nullopt) << c.in;
  }
  EXPECT_TRUE(isMitmPlainDnsServer(QStringLiteral("system://")));
  EXPECT_FALSE(isMitmPlainDnsServer(QStringLiteral("https://x/")));
}

TEST(MitmRoute, Normalises) {
  EXPECT_EQ(mitmRoute(QStringLiteral("10.0.0.0/8")), QStringLiteral("10.0.0.0/8"));
  EXPECT_EQ(mitmRoute(QStringLiteral(" 192.0.2.1 ")), QStringLiteral("192.0.2.1/32"));
  EXPECT_EQ(mitmRoute(QStringLiteral("2001:db8::1")), QStringLiteral("2001:db8::1/128"));
  EXPECT_EQ(mitmRoute(QStringLiteral("10.0.0.0/33")), std::nullopt);
  EXPECT_EQ(mitmRoute(QStringLiteral("fe80::1%eth0")), std::nullopt);
  EXPECT_EQ(mitmRoute(QStringLiteral("example.com")), std::nullopt);
  // Leading zeros are refused as the forms refuse them, in the prefix and in an address part.
  for (const char* route : {"10.0.0.0/08", "10.0.0.0/032", "010.0.0.0/8", "192.0.2.01", "2001:db8::/064"})
    EXPECT_EQ(mitmRoute(QString::fromLatin1(route)), std::nullopt) << route;
  EXPECT_EQ(mitmRoute(QStringLiteral("0.0.0.0/0")), QStringLiteral("0.0.0.0/0"));
  EXPECT_EQ(mitmRoute(QStringLiteral("::/0")), QStringLiteral("::/0"));
}

TEST(MitmNetwork, SectionModuleSplitsPlainAndEncryptedServers) {
  const QString general = QStringLiteral(
      "[General]\ndns-server = 192.0.2.1, system\nencrypted-dns-server = https://dns.example/q\n");
  const auto plain = test::read(general).network;
  ASSERT_TRUE(plain.nameserver && plain.defaultNameserver);
  EXPECT_EQ(*plain.nameserver, rep({"https://dns.example/q"}));
  EXPECT_EQ(*plain.defaultNameserver, rep({"192.0.2.1", "system://"}));

  const auto loon = test::read(general + QStringLiteral("[Rewrite]\n^http://a/ reject\n")).network;
  ASSERT_TRUE(loon.nameserver);
  EXPECT_EQ(*loon.nameserver, app({"192.0.2.1", "system://", "https://dns.example/q"}));
  EXPECT_FALSE(loon.defaultNameserver);
}

TEST(MitmNetwork, MergeAndEquality) {
  MitmNetwork a, b;
  a.nameserver = ins({"a"});
  b.nameserver = ins({"b"});
  a.nameserverPolicy.insert("x", {"1"});
  a.nameserverPolicy.insert("y", {"2"});
  b.nameserverPolicy.insert("x", {"3"});
  a.routeAddress = {"10.0.0.0/8"};
  b.routeAddress = {"10.0.0.0/8", "10.1.0.0/16"};
  const auto m = MitmNetwork::merge({a, b});
  EXPECT_EQ(m.nameserver->insert, (QStringList{"b", "a"}));
  EXPECT_EQ(m.nameserverPolicy.keys(), (std::vector<QString>{"x", "y"}));
  EXPECT_EQ(m.nameserverPolicy.value("x"), QStringList{"3"});
  EXPECT_EQ(m.routeAddress, (QStringList{"10.0.0.0/8", "10.1.0.0/16"}));

  MitmNetwork p, q;
  p.hosts.insert("a", {"1"});
  p.hosts.insert("b", {"2"});
  q.hosts.insert("b", {"2"});
  q.hosts.insert("a", {"1"});
  EXPECT_EQ(p, q);
  EXPECT_EQ(p.hashCode(), q.hashCode());

  MitmNetwork onlyReplace;
  onlyReplace.bypassDomain = rep({});
  EXPECT_FALSE(onlyReplace.isEmpty());
  EXPECT_EQ(onlyReplace.changes().front().key, MitmNetworkKey::bypassDomain);
}

TEST(MitmNetwork, ChangesInDisplayOrder) {
  MitmNetwork n;
  n.bypassDomain = ins({"a"});
  n.routeAddress = {"10.0.0.0/8"};
  n.hosts.insert("h", {"1.2.3.4"});
  n.nameserver = ins({"x"});
  std::vector<MitmNetworkKey> keys;
  for (const auto& c : n.changes()) keys.push_back(c.key);
  EXPECT_EQ(keys, (std::vector<MitmNetworkKey>{MitmNetworkKey::nameserver, MitmNetworkKey::hosts,
                                               MitmNetworkKey::routeAddress, MitmNetworkKey::bypassDomain}));
}

TEST(MitmNetwork, ApplyToDns) {
  MitmNetwork n;
  n.nameserver = ins({"https://a/"});
  n.fakeIpFilter = rep({"*.lan"});
  n.nameserverPolicy.insert("+.corp", {"10.0.0.53"});
  Json dns = Json::parse(R"({"nameserver": "https://old/", "fake-ip-filter": ["x"], "nameserver-policy": {"keep": "1.1.1.1"}})");
  n.applyToDns(dns);
  EXPECT_EQ(dns["nameserver"], Json::parse(R"(["https://a/", "https://old/"])"));
  EXPECT_EQ(dns["fake-ip-filter"], Json::parse(R"(["*.lan"])"));
  EXPECT_EQ(dns["nameserver-policy"], Json::parse(R"({"keep": "1.1.1.1", "+.corp": ["10.0.0.53"]})"));
  EXPECT_FALSE(dns.contains("default-nameserver"));
}

}  // namespace
