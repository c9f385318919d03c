/*
 * Checks the settings a single profile may override: sniffer, NTP, DNS, TUN and the options of its
 * proxy providers. A section's values and its set of override keys are kept apart, and the cases
 * show that a value has effect once its key is in the set. Text edited by the user passes through
 * applyOverrideYaml, which returns both the keys it found and the new values; overrideJson and
 * overrideYaml go the other way. ProfileOverridesConverter adds the database form, in which
 * defaults are stored as nothing and damaged text is salvaged or dropped with a log line.
 */
#include "test_support.h"
#include "verdane/models/config/profile_overrides.h"
#include <gtest/gtest.h>

using namespace ks;
using kstest::J;

TEST(Sniffer, ReadingAndWriting) {
  const Sniffer s = Sniffer::fromJson(J("{}"));
  EXPECT_FALSE(s.enable);
  EXPECT_TRUE(s.overrideDest && s.forceDnsMapping && s.parsePureIp);
  EXPECT_TRUE(s.sniff.isEmpty());
  // Ports are kept as text because an entry may be a range, so the number 80 becomes "80" and is
  // also written back as text.
  const SnifferConfig c = SnifferConfig::fromJson(J(R"({"ports":[80,"8000-9000"]})"));
  EXPECT_EQ(c.ports, (QStringList{"80", "8000-9000"}));
  EXPECT_FALSE(c.overrideDest.has_value());
  // An unset override-destination is left out of the JSON, so unset and false remain different
  // after a round trip.
  EXPECT_EQ(c.toJson().dump(), R"({"ports":["80","8000-9000"]})");
  EXPECT_THROW(Sniffer::fromJson(J(R"({"skip-domain":[1]})")), FormatError);
  // A protocol entry must be a map; a bare port list under TLS is refused.
  EXPECT_THROW(Sniffer::fromJson(J(R"({"sniff":{"TLS":[443]}})")), FormatError);
  EXPECT_TRUE(s.toString().startsWith("Sniffer(enable: false"));
}

TEST(Sniffer, PerProtocolAccess) {
  using SK = SnifferOverrideKey;
  Sniffer s;
  // Asking for a protocol without an entry gives a default config, not an error.
  EXPECT_EQ(SnifferOverride::sniffOf(s, SK::sniffQuic), SnifferConfig{});
  s.sniff.insert("HTTP", SnifferConfig{{"80"}, std::nullopt});
  const Sniffer t = SnifferOverride::withSniff(s, SK::sniffTls, SnifferConfig{{"443"}, true});
  EXPECT_EQ(t.sniff.keys(), (std::vector<QString>{"HTTP", "TLS"}));
  // The HTTP entry is left out because its key is not in the set. The set names the protocol
  // first, yet enable is written first, so the order is the writer's.
  EXPECT_EQ(SnifferOverride::overrideJson(t, {SK::sniffTls, SK::enable}).dump(),
            R"({"enable":false,"sniff":{"TLS":{"ports":["443"],"override-destination":true}}})");
}

TEST(Sniffer, ApplyOverrideYaml) {
  using SK = SnifferOverrideKey;
  Sniffer s;
  s.sniff.insert("SSH", SnifferConfig{{"22"}, std::nullopt});
  // The keys come from what the text mentions, so this gives enable alone. The sniff table is
  // rebuilt with the three protocols that have override keys, and the SSH entry of the input is
  // gone.
  auto [keys, out] = SnifferOverride::applyOverrideYaml(s, "enable: true\n");
  EXPECT_EQ(keys.items(), std::vector<SK>{SK::enable});
  EXPECT_TRUE(out.enable);
  EXPECT_EQ(out.sniff.keys(), (std::vector<QString>{"HTTP", "TLS", "QUIC"}));
  // Protocol names are matched without regard to case and stored in upper case, so the lookup
  // below uses TLS.
  auto [tk, tls] = SnifferOverride::applyOverrideYaml(s, "sniff:\n  tls:\n    ports: [443]\n");
  EXPECT_EQ(tk.items(), std::vector<SK>{SK::sniffTls});
  EXPECT_EQ(tls.sniff.value("TLS").ports, QStringList{"443"});
  struct Case { const char* text; const char* message; };
  // The older sniffing key is an error in override text, although the merge below understands it
  // in a profile's own section.
  for (auto c : {Case{"sniff: [1]", "sniff must be a map"}, Case{"sniffing: [tls]", "Unknown sniffer key: sniffing"},
                 Case{"- 1", "The override must be a map of sniffer keys"}}) {
    try {
      SnifferOverride::applyOverrideYaml(s, c.text);
      ADD_FAILURE() << c.text;
    } catch (const FormatError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
  // Text holding nothing but a comment overrides nothing, and the input comes back whole,
  // including the SSH entry that an edit with content drops.
  auto [ek, same] = SnifferOverride::applyOverrideYaml(s, "# nothing\n");
  EXPECT_TRUE(ek.isEmpty());
  EXPECT_EQ(same, s);
}

TEST(Sniffer, MergeOverProfileSection) {
  // The older form lists protocols and ports separately. Before the override is laid over it, the
  // merge turns it into a table, so tls with port 443 becomes a TLS entry with that port. The two
  // old keys stay in the section.
  const Json legacy = J(R"({"sniffing":["tls"],"port-whitelist":[443]})");
  const Json merged = mergeSnifferOverride(legacy, J(R"({"sniff":{"HTTP":{"ports":["80"]}}})"));
  EXPECT_EQ(merged.dump(),
            R"({"sniffing":["tls"],"port-whitelist":[443],"sniff":{"TLS":{"ports":[443]},"HTTP":{"ports":["80"]}}})");
  // The override replaces the matching entry as a whole, whatever its case: http with port 1 goes
  // and HTTP with port 8 is added at the end. The tls entry is not overridden and keeps its
  // spelling and its port.
  const Json table = J(R"({"sniff":{"http":{"ports":[1]},"tls":{"ports":[2]}}})");
  EXPECT_EQ(mergeSnifferOverride(table, J(R"({"sniff":{"HTTP":{"ports":["8"]}},"enable":true})")).dump(),
            R"({"sniff":{"tls":{"ports":[2]},"HTTP":{"ports":["8"]}},"enable":true})");
  // With no port whitelist the protocol still gets an entry, an empty map.
  EXPECT_EQ(rawSniff(J(R"({"sniffing":["quic"]})")).dump(), R"({"QUIC":{}})");
}

TEST(Ntp, ReadingAndOverrideText) {
  using NK = NtpOverrideKey;
  EXPECT_EQ(Ntp::fromJson(J(R"({"port":123.9})")).port, 123);
  auto [keys, n] = NtpOverride::applyOverrideYaml(Ntp{}, "port: 1230\n");
  EXPECT_EQ(keys.items(), std::vector<NK>{NK::port});
  EXPECT_EQ(n.port, 1230);
  try {
    // Unlike protocol names, setting keys must match in case, and the message repeats the key as
    // typed.
    NtpOverride::applyOverrideYaml(Ntp{}, "PORT: 1");
    ADD_FAILURE();
  } catch (const FormatError& e) {
    EXPECT_EQ(e.message(), "Unknown NTP key: PORT");
  }
  // Keyed values are written even where they equal the defaults, in the writer's order and not the
  // order of the set.
  EXPECT_EQ(NtpOverride::overrideYaml(Ntp{}, {NK::interval, NK::enable}), "enable: false\ninterval: 30\n");
}

TEST(ProfileOverrides, DefaultsDatabaseFormAndWriterOrder) {
  const auto d = ProfileOverrides::fromJson(J("{}"));
  EXPECT_EQ(d, ProfileOverrides{});
  // Overrides equal to the defaults have no database text, the same as no overrides at all. A
  // single override key is enough to make them worth storing, as the next object shows.
  EXPECT_FALSE(ProfileOverridesConverter::toSql(d).has_value());
  EXPECT_FALSE(ProfileOverridesConverter::toSql(std::nullopt).has_value());
  ProfileOverrides o;
  o.dnsOverrideKeys = {DnsOverrideKey::enable};
  o.proxyProviders.insert("sub", ProxyProviderOptions{});
  const auto text = ProfileOverridesConverter::toSql(o);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(ProfileOverridesConverter::fromSql(text), o);
  const Json j = o.toJson();
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"dns", "dns-override-keys", "ntp", "ntp-override-keys", "sniffer",
                                            "sniffer-override-keys", "tun", "tun-override-keys", "proxy-providers"}));
  EXPECT_TRUE(o.toString().startsWith("ProfileOverrides(dns: Dns("));
}

TEST(ProfileOverrides, DamagedColumnsAreSalvagedOrRestored) {
  {
    // Each block opens its own capture, so the line counts start from zero.
    kstest::LogCapture log;
    EXPECT_FALSE(ProfileOverridesConverter::fromSql(QString("not json")).has_value());
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].startsWith("[APP] Discarded damaged profile overrides and restored defaults: "));
  }
  {
    // Valid JSON that is no map is treated like text that does not parse: nothing is returned and
    // one line is logged.
    kstest::LogCapture log;
    EXPECT_FALSE(ProfileOverridesConverter::fromSql(QString("[1]")).has_value());
    EXPECT_EQ(log.lines.size(), 1);
  }
  {
    kstest::LogCapture log;
    // Both sections are damaged, dns by its kind and ntp in one value. The result is still a
    // value, equal to the defaults, not an empty optional as for unreadable text.
    const auto o = ProfileOverridesConverter::fromSql(QString(R"({"dns":5,"ntp":{"port":"x"}})"));
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(*o, ProfileOverrides{});
    // The ntp damage is met only in the read after the outer salvage, which stays quiet: only
    // the outermost decoder reports.
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].startsWith("[APP] Discarded damaged profile overrides values dns: "));
  }
  {
    kstest::LogCapture log;
    const auto o = ProfileOverridesConverter::fromSql(QString(R"({"ntp":{"port":"x"}})"));
    ASSERT_TRUE(o.has_value());
    ASSERT_EQ(log.lines.size(), 1) << "the inner decoder repairs its entry in the first read and says so";
    EXPECT_TRUE(log.lines[0].startsWith("[APP] Discarded damaged ntp config values port: "));
  }
  EXPECT_FALSE(ProfileOverridesConverter::fromSql(std::nullopt).has_value());
}

TEST(ProfileOverrides, EnabledSectionsAndAppTun) {
  ProfileOverrides o;
  o.dns.enable = false;
  // DNS counts as enabled until the override takes over its enable field, so the false set here
  // has no effect before the key is added. NTP and the sniffer work the other way round: without
  // the key they count as off, even with enable set to true.
  EXPECT_TRUE(o.customDnsEnabled());
  o.dnsOverrideKeys = {DnsOverrideKey::enable};
  EXPECT_FALSE(o.customDnsEnabled());
  o.ntp.enable = true;
  EXPECT_FALSE(o.customNtpEnabled());
  o.ntpOverrideKeys = {NtpOverrideKey::enable};
  EXPECT_TRUE(o.customNtpEnabled());
  o.sniffer.enable = true;
  EXPECT_FALSE(o.customSnifferEnabled());

  ProfileOverrides p;
  p.tun.strictRoute = true;
  p.tunOverrideKeys = {TunOverrideKey::strictRoute};
  ProfileTun app;
  app.mtu = 1500;
  // The app's keyed fields form the base and the profile's go on top. Each side sets one field
  // here, so both values arrive and the key set holds both names.
  const auto merged = p.overAppTun(app, {TunOverrideKey::mtu});
  EXPECT_EQ(merged.tun.mtu, 1500);
  EXPECT_TRUE(merged.tun.strictRoute);
  EXPECT_EQ(merged.tunOverrideKeys.items(), (std::vector<TunOverrideKey>{TunOverrideKey::mtu, TunOverrideKey::strictRoute}));
  EXPECT_EQ(TunOverride::overrideJson(ProfileTun{}, {TunOverrideKey::gso, TunOverrideKey::mtu}).dump(),
            R"({"mtu":9000,"gso":false})");
  // Repeats collapse, and a name in another case, an unknown name and a number are skipped without
  // an error, which leaves mtu alone.
  EXPECT_EQ(OverrideKey::setFromJson<TunOverrideKey>(J(R"(["mtu","mtu","MTU","nope",4])")).items(),
            (std::vector<TunOverrideKey>{TunOverrideKey::mtu}));
}

TEST(ProviderOptions, Definition) {
  struct Case { const char* json; const char* definition; };
  const std::string url = defaultHealthCheckUrl().toStdString();
  const Case cases[] = {
      {R"({"health-check":{"url":""}})", "{}"},
      {R"({"health-check":{"interval":300}})", nullptr},
      {R"({"filter":""})", R"({"filter":""})"},
      {R"({"override":{"additional-prefix":"","udp":false}})", R"({"override":{"udp":false}})"},
      {R"({"override":{"additional-prefix":"","additional-suffix":""}})", "{}"},
      {R"({"memberLayout":["a"]})", "{}"},
  };
  // An empty filter is kept as a setting, while an empty prefix or suffix is dropped, and an
  // override or health check with nothing left disappears with it. The member layout is not part
  // of the definition.
  for (const auto& c : cases) {
    const auto o = ProxyProviderOptions::fromJson(J(c.json));
    if (c.definition) { EXPECT_EQ(o.definition().dump(), c.definition) << c.json; }
  }
  // One set field is enough to produce a health check, and the definition then supplies what it
  // needs: enable as true and the default URL next to the interval of 300.
  const auto hc = ProxyProviderOptions::fromJson(J(R"({"health-check":{"interval":300}})")).definition();
  EXPECT_EQ(hc.dump(), R"({"health-check":{"enable":true,"url":")" + url + R"(","interval":300}})");
  const auto lazy = ProxyProviderOptions::fromJson(J(R"({"health-check":{"lazy":false}})")).definition();
  EXPECT_EQ(lazy["health-check"]["lazy"], false);
  EXPECT_EQ(ProviderOverride::fromJson(J(R"({"ip-version":"ipv4-prefer"})")).ipVersion, IpVersion::ipv4Prefer);
  EXPECT_THROW(ProviderOverride::fromJson(J(R"({"ip-version":"v4"})")), ArgumentError);
  EXPECT_THROW(ProxyProviderOptions::fromJson(J(R"({"health-check":1})")), FormatError);
  // The stored form writes the unset fields as null, where the definition would leave the whole
  // health check out.
  EXPECT_EQ(ProxyProviderOptions{}.toJson()["health-check"].dump(),
            R"({"url":null,"interval":null,"timeout":null,"lazy":null,"expected-status":null})");
}
