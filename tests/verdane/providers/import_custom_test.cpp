#include "verdane/providers/import_custom.h"
#include <gtest/gtest.h>

using namespace ks;

namespace {

CustomProfileImport read(const QString& yaml, CustomImportApp app = {}) {
  return readCustomProfileImport(CustomImportInput{std::move(app), yaml.toUtf8()});
}

// The failure of an import as "issue|key|detail", or "" when it succeeds.
QString failureOf(const QByteArray& bytes) {
  try {
    readCustomProfileImport(CustomImportInput{{}, bytes});
  } catch (const CustomImportException& e) {
    return enumName(e.issue()) + "|" + e.key() + "|" + e.detail();
  }
  return {};
}

template <class M>
QStringList keysOf(const M& map) {
  QStringList out;
  for (const auto& [k, v] : map) out << k;
  return out;
}

}  // namespace

TEST(CustomImport, WhatCountsAsUnreadableAndWhichFailureComesFirst) {
  struct Case {
    QByteArray bytes;
    QString failure;  // issue|key|detail prefix
  };
  const Case cases[] = {
      {"tun:\n  mtu: 1500\n", "unreadable||"},
      {"dns:\n  enable: true\n", ""},
      {"- a\n- b\n", "unreadable||"},
      {"rules: [\n", "unreadable||"},
      {QByteArray("rules:\n  - \"DOMAIN,a\xff\"\n"), "unreadable||"},
      {"rules:\n  - 'FOO,example.com,DIRECT'\n", "ruleType|FOO,example.com,DIRECT|"},
      {"rules:\n  - 'domain,example.com,DIRECT'\n", ""},
      {"proxy-groups:\n  - {name: G, type: nosuchtype}\n", "entry|G|"},
  };
  for (const Case& c : cases) {
    const QString got = failureOf(c.bytes);
    if (c.failure.isEmpty()) EXPECT_EQ(got, "") << c.bytes.toStdString();
    else EXPECT_TRUE(got.startsWith(c.failure)) << c.bytes.toStdString() << " gave " << got.toStdString();
  }
  const auto dnsOnly = read("dns:\n  enable: true\n");
  EXPECT_TRUE(dnsOnly.groups.isEmpty() && dnsOnly.rules.isEmpty() && dnsOnly.profiles.isEmpty() &&
              dnsOnly.ruleProviders.isEmpty());
  EXPECT_EQ(CustomImportException(CustomImportIssue::entry, "DNS", "bad").toString(),
            "CustomImportException(entry, DNS, bad)");
}

TEST(CustomImport, SubRulesAreDroppedAndCounted) {
  QString yaml = "rules:\n";
  for (int i = 0; i < 8; ++i) yaml += QStringLiteral("  - DOMAIN,d%1.example,DIRECT\n").arg(i);
  yaml += "  - SUB-RULE,(NETWORK,tcp),sub1\n  - SUB-RULE,(NETWORK,udp),sub2\n";
  const auto result = read(yaml);
  EXPECT_EQ(result.rules.size(), 8);
  EXPECT_EQ(result.droppedSubRules, 2);
}

TEST(CustomImport, ProvidersReuseStoredSourcesAndDodgeTakenLabels) {
  CustomImportApp app;
  app.profileLabels = {"Sub", "Mine"};
  app.profileSources.insert(ImportSource{"", "https://a.example/sub"}, "Sub");
  app.profileSources.insert(ImportSource{"KEY", "https://a.example/sub"}, "Keyed");
  app.ruleProviderLabels = {"ads"};
  const auto result = read(R"(
proxy-providers:
  remote: {type: http, url: ' https://a.example/sub ', age-secret-key: KEY}
  plain: {type: http, url: 'https://a.example/sub'}
  Mine:
    type: http
    url: https://b.example/x
    filter: HK
    health-check: {enable: true, url: 'http://t.example', expected-status: 204}
  quiet: {type: http, url: https://c.example/q, health-check: {enable: false}}
  local:
    type: inline
    payload: [{name: p, type: ss}]
rule-providers:
  ads: {type: inline, behavior: domain, payload: [a.example, b.example]}
proxy-groups:
  - name: G
    type: select
    use: [remote, plain, Mine, quiet]
    use-position: {Mine: 0}
    expected-status: 200
    proxies: [DIRECT]
rules:
  - RULE-SET,ads,G
)",
                           app);
  QStringList labels;
  for (const auto& e : result.profiles) labels << e.label + "=" + e.url;
  EXPECT_EQ(labels, (QStringList{"Mine(1)=https://b.example/x", "quiet=https://c.example/q", "local="}));
  EXPECT_TRUE(result.profiles[2].content.startsWith("proxies:")) << result.profiles[2].content.toStdString();
  ASSERT_EQ(result.ruleProviders.size(), 1);
  EXPECT_EQ(result.ruleProviders[0].label, "ads(1)");
  EXPECT_TRUE(result.ruleProviders[0].url.isEmpty());
  EXPECT_TRUE(result.ruleProviders[0].content.startsWith("payload:")) << result.ruleProviders[0].content.toStdString();

  ASSERT_EQ(result.groups.size(), 1);
  const ProxyGroup& g = result.groups[0];
  EXPECT_EQ(g.use, (QStringList{"Keyed", "Sub", "Mine(1)", "quiet"}));
  ASSERT_TRUE(g.usePosition);
  EXPECT_EQ(keysOf(*g.usePosition), QStringList{"Mine(1)"});
  EXPECT_EQ(g.expectedStatus, QStringLiteral("200"));
  // Options only for the provider that has some, under its new label.
  EXPECT_EQ(keysOf(result.overrides.proxyProviders), QStringList{"Mine(1)"});
  EXPECT_EQ(result.overrides.proxyProviders.value("Mine(1)").healthCheck.expectedStatus, QStringLiteral("204"));
  ASSERT_EQ(result.rules.size(), 1);
  EXPECT_EQ(result.rules[0].ruleProvider, QStringLiteral("ads(1)"));
}

TEST(CustomImport, OverrideSectionsKeepOnlyTheirKnownKeys) {
  const auto result = read(R"(
dns:
  enable: true
  nameserver: [1.1.1.1]
  no-such-key: 1
  fallback-filter: {geoip: false, bogus: 1}
sniffer:
  enable: true
  sniff:
    http: {ports: [80]}
    FTP: {ports: [21]}
tun:
  mtu: 1400
  stack: gvisor
)");
  const auto& o = result.overrides;
  EXPECT_TRUE(o.dnsOverrideKeys.contains(DnsOverrideKey::enable));
  EXPECT_TRUE(o.dnsOverrideKeys.contains(DnsOverrideKey::nameserver));
  EXPECT_FALSE(o.dns.fallbackFilter.geoip);
  EXPECT_TRUE(o.snifferOverrideKeys.contains(SnifferOverrideKey::sniffHttp));
  EXPECT_FALSE(keysOf(o.sniffer.sniff).contains("FTP"));
  EXPECT_EQ(o.tun.mtu, 1400);
  EXPECT_EQ(o.tunOverrideKeys.size(), 1);
  EXPECT_TRUE(o.ntpOverrideKeys.isEmpty());
}

TEST(CustomImport, GroupMembersFollowProxyRenamesOnce) {
  CustomImportApp app;
  app.groupNames = {"taken"};
  app.proxies = {Json{{"name", "p"}, {"type", "ss"}, {"server", "x.example"}, {"port", 1}}};
  const auto result = read(R"(
proxies:
  - {name: p, type: ss, server: other.example, port: 2}
proxy-groups:
  - {name: ' G ', type: select, proxies: [p, p-01, DIRECT]}
)",
                           app);
  ASSERT_EQ(result.proxies.size(), 1);
  EXPECT_EQ(result.proxies[0]["name"], "p-01");
  ASSERT_EQ(result.groups.size(), 1);
  EXPECT_EQ(result.groups[0].name, "G");
  EXPECT_EQ(result.groups[0].proxies, (QStringList{"p-01", "DIRECT"}));
}

TEST(CustomImport, SharedLinkProxiesGetFreeNames) {
  CustomProxy stored;
  stored.id = 1;
  stored.definition = Json{{"name", "hk"}, {"type", "ss"}};
  const auto proxies = importedCustomProxies(
      {Json{{"name", "hk"}, {"type", "ss"}}, Json{{"name", " hk "}, {"type", "ss"}},
       Json{{"name", "-7"}, {"server", "s.example"}, {"type", "vmess"}}, Json{{"name", "DIRECT"}, {"type", "ss"}}},
      {stored}, {"G"});
  QStringList names;
  for (const auto& p : proxies) names << p.name();
  EXPECT_EQ(names, (QStringList{"hk-01", "hk-02", "s.example", "DIRECT-01"}));
  EXPECT_NE(proxies[0].id, proxies[1].id);
  EXPECT_TRUE(proxies[0].emptyOptions.isEmpty());
}

// A value that JSON cannot hold is kept as the text it was written as, so what is stored (as
// JSON) reads back the same instead of as null.
TEST(CustomImport, ValuesJsonCannotHoldStayTheirText) {
  const auto imported = read(
      "proxies:\n  - {name: a, type: trojan, server: s.example, port: 443, password: 1e400, up: .inf, down: -.Inf, "
      "x-mark: .nan, ratio: 2.5}\n");
  ASSERT_EQ(imported.proxies.size(), 1);
  const Json stored = Json::parse(imported.proxies[0].dump());
  EXPECT_EQ(stored["password"], "1e400");
  EXPECT_EQ(stored["up"], ".inf");
  EXPECT_EQ(stored["down"], "-.Inf");
  EXPECT_EQ(stored["x-mark"], ".nan");
  EXPECT_EQ(stored["ratio"], 2.5);
  EXPECT_EQ(stored["port"], 443);
}
