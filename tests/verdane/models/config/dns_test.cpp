/*
 * Checks the DNS settings and the override built on them. Dns is read from JSON either strictly,
 * where a bad value throws, or through the safe reader, which drops the damaged parts and logs
 * them. An override is a Dns plus a set of keys: overrideJson and overrideYaml write just the
 * chosen keys, mergeDnsOverride lays such JSON over a base, and applyOverrideYaml turns edited
 * text back into a Dns and its keys. Policy servers are kept as one joined string inside Dns and
 * become lists on the way out, so these steps must agree on how they split and join.
 */
#include "test_support.h"
#include "verdane/models/config/dns.h"
#include <gtest/gtest.h>

using namespace ks;
using kstest::J;
using K = DnsOverrideKey;

TEST(Dns, DefaultsAndWriterOrder) {
  // An empty map gives the same object as the default constructor, so the defaults checked below
  // hold for both.
  const Dns d = Dns::fromJson(J("{}"));
  EXPECT_EQ(d, Dns{});
  EXPECT_FALSE(d.enable);
  EXPECT_EQ(d.enhancedMode, DnsMode::redirHost);
  EXPECT_EQ(d.fakeIpRange, "198.18.0.1/16");
  EXPECT_EQ(d.cacheMaxSize, 4096);
  EXPECT_EQ(d.defaultNameserver.size(), 4);
  EXPECT_EQ(d.nameserver.size(), 2);
  EXPECT_TRUE(d.fallbackFilter.geoip);
  const Json j = d.toJson();
  ASSERT_EQ(j.size(), 27u);
  EXPECT_EQ(j.begin().key(), "enable");
  // Stepping back from end() reaches the last key written.
  EXPECT_EQ((--j.end()).key(), "fallback-filter");
  EXPECT_EQ(j["enhanced-mode"], "redir-host");
  EXPECT_EQ(j["fallback-filter"].size(), 5u);
  EXPECT_TRUE(d.toString().startsWith("Dns(enable: false"));
  EXPECT_TRUE(d.fallbackFilter.toString().startsWith("FallbackFilter(geoip: true"));
}

TEST(Dns, StrictAndSalvagedReading) {
  struct Case { const char* json; const char* droppedPath; };
  // Each row has one fault. The strict reader must throw, while the safe one must drop exactly the
  // path given, which can be as narrow as one list item or one policy entry.
  const Case cases[] = {
      {R"({"cache-max-size":"4096"})", "cache-max-size"},
      {R"({"enhanced-mode":"fakeip"})", "enhanced-mode"},
      {R"({"nameserver":["1.1.1.1",5]})", "nameserver[1]"},
      {R"({"nameserver-policy":{"a":["1.1.1.1","8.8.8.8"],"b":"9.9.9.9"}})", "nameserver-policy.a"},
      {R"({"fallback-filter":"x"})", "fallback-filter"},
  };
  for (const auto& c : cases) {
    EXPECT_ANY_THROW(Dns::fromJson(J(c.json))) << c.json;
    // A new capture in each round makes the count of one line belong to this row alone.
    kstest::LogCapture log;
    Dns::safeDnsFromJson(J(c.json));
    ASSERT_EQ(log.lines.size(), 1) << c.json;
    EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("[APP] Discarded damaged dns config values ") + c.droppedPath + ": "))
        << log.lines[0].toStdString();
  }
  kstest::LogCapture log;
  // A dropped value falls back to its default, while a list or map loses just the bad part and
  // keeps the rest.
  EXPECT_EQ(Dns::safeDnsFromJson(J(R"({"enhanced-mode":"fakeip"})")).enhancedMode, DnsMode::redirHost);
  EXPECT_EQ(Dns::safeDnsFromJson(J(R"({"nameserver":["1.1.1.1",5]})")).nameserver, QStringList{"1.1.1.1"});
  const Dns policy = Dns::safeDnsFromJson(J(R"({"nameserver-policy":{"a":["1.1.1.1"],"b":"9.9.9.9"}})"));
  EXPECT_EQ(policy.nameserverPolicy.keys(), (std::vector<QString>{"b"}));
  // A fraction is no fault even for the strict reader; it is cut to 250.
  EXPECT_EQ(Dns::fromJson(J(R"({"ipv6-timeout":250.7})")).ipv6Timeout, 250);
}

TEST(Dns, PolicySplitAndJoin) {
  // Two or more servers become a list, while one stays a string. The pad entry names a single
  // server among separators, so its text is left as written.
  OrderedMap<QString, QString> p{{"two", "223.5.5.5, 114.114.114.114"}, {"one", "223.5.5.5"}, {"pad", ",,8.8.8.8;;"}};
  EXPECT_EQ(splitPolicyServers(p).dump(), R"({"two":["223.5.5.5","114.114.114.114"],"one":"223.5.5.5","pad":",,8.8.8.8;;"})");
  // Joining turns an empty list into an empty string and a number into its text.
  EXPECT_EQ(joinPolicyServers(J(R"({"a":["x","y","z"],"b":[],"c":5})")).dump(), R"({"a":"x, y, z","b":"","c":"5"})");
  // Input that is no map, null included, comes back unchanged.
  EXPECT_TRUE(joinPolicyServers(nullptr).is_null());
  EXPECT_EQ(joinPolicyServers(J(R"(["a"])")), J(R"(["a"])"));
}

TEST(Dns, EqualityIsDeep) {
  Dns a, b;
  // Server lists are equal only in the same order. For the policy map below the order of insertion
  // does not matter, and equal objects must then also give equal hash codes.
  a.fallback = {"x", "y"};
  b.fallback = {"y", "x"};
  EXPECT_NE(a, b);
  Dns c, d;
  c.nameserverPolicy.insert("a", "1");
  c.nameserverPolicy.insert("b", "2");
  d.nameserverPolicy.insert("b", "2");
  d.nameserverPolicy.insert("a", "1");
  EXPECT_EQ(c, d);
  EXPECT_EQ(c.hashCode(), d.hashCode());
}

TEST(DnsOverride, OverrideJsonSelectsInEnumerationOrder) {
  Dns d;
  d.fallbackFilter.geoip = false;
  d.nameserverPolicy.insert("+.a.com", "1.1.1.1, 8.8.8.8");
  d.nameserverPolicy.insert("+.b.com", "9.9.9.9");
  // A nested setting has a key of its own and is written inside its parent map, without its
  // siblings.
  EXPECT_EQ(DnsOverride::overrideJson(d, {K::fallbackFilterGeoip}).dump(), R"({"fallback-filter":{"geoip":false}})");
  // The output follows the order of the enumeration, not the order in which the keys were chosen,
  // so enable comes first.
  EXPECT_EQ(DnsOverride::overrideJson(d, {K::preferH3, K::enable}).dump(), R"({"enable":false,"prefer-h3":false})");
  EXPECT_EQ(DnsOverride::overrideJson(d, {K::nameserverPolicy}).dump(),
            R"({"nameserver-policy":{"+.a.com":["1.1.1.1","8.8.8.8"],"+.b.com":"9.9.9.9"}})");
  // No keys give an empty object rather than null.
  EXPECT_EQ(DnsOverride::overrideJson(d, {}), Json::object());
  EXPECT_EQ(DnsOverride::overrideYaml(d, {K::enable}), "enable: false\n");
}

TEST(DnsOverride, Merge) {
  struct Case { const char* base; const char* over; const char* merged; };
  // Only fallback-filter is merged key by key, and only if the base holds a map there. Lists and
  // nameserver-policy are replaced as a whole, so x and y do not survive. Keys of the base keep
  // their place and new ones follow: b, a, then c, d.
  const Case cases[] = {
      {R"({"fallback-filter":{"geoip":false,"ipcidr":["1.0.0.0/8"]}})", R"({"fallback-filter":{"geoip":true}})",
       R"({"fallback-filter":{"geoip":true,"ipcidr":["1.0.0.0/8"]}})"},
      {R"({"nameserver":["a","b"]})", R"({"nameserver":["c"]})", R"({"nameserver":["c"]})"},
      {R"({"fallback-filter":"x"})", R"({"fallback-filter":{"geoip":true}})", R"({"fallback-filter":{"geoip":true}})"},
      {R"({"b":1,"a":2})", R"({"c":3,"a":4,"d":5})", R"({"b":1,"a":4,"c":3,"d":5})"},
      {R"({"nameserver-policy":{"x":"1","y":"2"}})", R"({"nameserver-policy":{"z":"3"}})",
       R"({"nameserver-policy":{"z":"3"}})"},
  };
  for (const auto& c : cases) {
    const Json base = J(c.base);
    EXPECT_EQ(mergeDnsOverride(base, J(c.over)).dump(), c.merged) << c.over;
    EXPECT_EQ(base, J(c.base));
  }
}

TEST(DnsOverride, ApplyYaml) {
  Dns d;
  d.fallbackFilter.ipcidr = {"240.0.0.0/4"};
  // The result pairs the updated Dns with the keys found in the text. The YAML list is joined
  // again into the stored form.
  auto [p, pk] = DnsOverride::applyOverrideYaml(d, "nameserver-policy:\n  '+.x.com': [1.1.1.1, 8.8.8.8]\n");
  EXPECT_EQ(p.nameserverPolicy.value("+.x.com"), "1.1.1.1, 8.8.8.8");
  EXPECT_EQ(pk.items(), std::vector<K>{K::nameserverPolicy});
  // Naming geoip alone selects just that key and leaves the ipcidr list of the given Dns as it
  // was.
  auto [f, fk] = DnsOverride::applyOverrideYaml(d, "fallback-filter:\n  geoip: false\n");
  EXPECT_FALSE(f.fallbackFilter.geoip);
  EXPECT_EQ(f.fallbackFilter.ipcidr, QStringList{"240.0.0.0/4"});
  EXPECT_EQ(fk.items(), std::vector<K>{K::fallbackFilterGeoip});
  // The dotted form at the top level means the same as the nested one.
  auto [g, gk] = DnsOverride::applyOverrideYaml(d, "fallback-filter.geoip: false\n");
  EXPECT_EQ(g, f);
  EXPECT_EQ(gk.items(), fk.items());
  Dns semi;
  semi.nameserverPolicy.insert("a", "1.1.1.1;8.8.8.8");
  // An empty map selects no keys but still rewrites the policy separators from semicolon to comma.
  // Empty text, tested next, hands the Dns back untouched.
  auto [s, sk] = DnsOverride::applyOverrideYaml(semi, "{}");
  EXPECT_TRUE(sk.isEmpty());
  EXPECT_EQ(s.nameserverPolicy.value("a"), "1.1.1.1, 8.8.8.8");
  auto [e, ek] = DnsOverride::applyOverrideYaml(semi, "");
  EXPECT_EQ(e, semi);
  EXPECT_TRUE(ek.isEmpty());
}

TEST(DnsOverride, ApplyYamlFailures) {
  struct Case { const char* text; const char* message; };
  // Keys must be spelled as in the core config, so the camel case form is refused. For a nested
  // key the message gives the full dotted path.
  const Case cases[] = {
      {"- a", "The override must be a map of DNS keys"},
      {"enhancedMode: fake-ip", "Unknown DNS key: enhancedMode"},
      {"fallback-filter:\n  country: x", "Unknown DNS key: fallback-filter.country"},
      {"fallback-filter: 3", "fallback-filter must be a map"},
  };
  for (const auto& c : cases) {
    try {
      DnsOverride::applyOverrideYaml(Dns{}, c.text);
      // Reached only when nothing was thrown; an exception of another type would not be caught
      // here and would fail the test too.
      ADD_FAILURE() << c.text;
    } catch (const FormatError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
  // A wrong value type and broken YAML are separate failures, and the second has its own exception
  // type.
  EXPECT_ANY_THROW(DnsOverride::applyOverrideYaml(Dns{}, "enable: maybe"));
  EXPECT_THROW(DnsOverride::applyOverrideYaml(Dns{}, "enable: [1"), YamlSyntaxError);
}

TEST(DnsOverride, LegacyKeysSpecAndKeySets) {
  // Stored data with a dns section but no key list is given 20 keys. A list that exists is
  // respected even when empty, and data without dns is left alone.
  EXPECT_EQ(withLegacyDnsOverrideKeys(J(R"({"dns":{}})"))["dns-override-keys"].size(), 20u);
  EXPECT_EQ(withLegacyDnsOverrideKeys(J(R"({"dns":{},"dns-override-keys":[]})")), J(R"({"dns":{},"dns-override-keys":[]})"));
  EXPECT_EQ(withLegacyDnsOverrideKeys(J(R"({"a":1})")), J(R"({"a":1})"));
  const auto all = DnsOverrideSpec::values();
  // The 27 keys written by toJson count fallback-filter once; its five settings have separate keys
  // here, so 26 + 5 = 31.
  ASSERT_EQ(all.size(), 31);
  EXPECT_EQ(all.first(), K::enable);
  EXPECT_EQ(all.last(), K::fallbackFilterDomain);
  EXPECT_EQ(DnsOverrideSpec::values(generalDnsOverrideKeys()).size(), 15);
  EXPECT_EQ(DnsOverrideSpec::description(K::enable), QString("statusDesc"));
  EXPECT_FALSE(DnsOverrideSpec::description(K::nameserver).has_value());
  EXPECT_EQ(DnsOverrideSpec::read(Dns{}, K::fallbackFilterGeoip), true);
  const Dns w = DnsOverrideSpec::write(Dns{}, K::fallbackFilterGeoipCode, "CN");
  EXPECT_EQ(w.fallbackFilter.geoipCode, "CN");
  EXPECT_EQ(DnsOverrideSpec::write(Dns{}, K::cacheMaxSize, 10).cacheMaxSize, 10);
  // Names are matched by exact case; unknown names, other types and repeats are dropped without
  // failing the read.
  EXPECT_EQ(OverrideKey::setFromJson<K>(J(R"(["enable","ENABLE",3,"enable","fallback-filter.geoip"])")).items(),
            (std::vector<K>{K::enable, K::fallbackFilterGeoip}));
}
