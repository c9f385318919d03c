/*
 * Checks how the general settings are read from stored JSON, written back, and turned into the
 * forms derived from them. Most cases feed fromJson a small literal, because a missing key, a
 * null, a value of the wrong kind and an unknown name can each end differently: in a default, a
 * logged salvage or an exception. The later cases start from a default-constructed config, change
 * a few fields and look at what toUpdateParams, setupOnly and generalOverrideJson let through. No
 * state is shared between cases, and those that check log lines open their own capture before
 * decoding.
 */
#include "test_support.h"
#include "verdane/models/config/patch_config.h"
#include "platform/base/salvage.h"
#include "tests/support/log_capture.h"
#include <gtest/gtest.h>

using namespace ks;
using kstest::J;

TEST(PatchClashConfig, EmptyMapIsTheDefaultAndRoundTrips) {
  const auto d = PatchClashConfig::fromJson(J("{}"));
  PatchClashConfig def;
  // Reading a map without a general-override-keys list fills in these four keys, while a
  // default-constructed config does not hold them, so the expected value has to add them by hand.
  def.generalOverrideKeys = {GeneralOverrideKey::unifiedDelay, GeneralOverrideKey::tcpConcurrent,
                             GeneralOverrideKey::ipv6, GeneralOverrideKey::geodataLoader};
  EXPECT_EQ(d, def);
  // The default config writes its key list even though it is empty. Were the list left out, the
  // read would take the map for a legacy one and add the four keys above, and the two would
  // differ.
  EXPECT_EQ(PatchClashConfig::fromJson(parseJson(jsonBytes(PatchClashConfig{}.toJson()))), PatchClashConfig{});
  const auto text = jsonText(d.toJson());
  EXPECT_EQ(PatchClashConfig::fromJson(parseJson(text.toUtf8())), d);
  const Json j = d.toJson();
  // The count and the two ends pin the writer's own key order. Sorted by name, mitm would come
  // before mixed-port, so finding it last shows that insertion order survives. A new stored field
  // changes the count.
  ASSERT_EQ(j.size(), 34u);
  EXPECT_EQ(j.begin().key(), "mixed-port");
  EXPECT_EQ((--j.end()).key(), "mitm");
  EXPECT_TRUE(d.toString().startsWith("PatchClashConfig(mixedPort: 7892, "));
}

TEST(PatchClashConfig, MixedPortReading) {
  struct Case { const char* value; int64_t port; bool unusable; };
  // 0 and 70000 lie outside the port range and 8080.5 has a fraction, so they read as the default
  // 7892 and are reported. 8080.0 is a whole number and is accepted as 8080. A null also yields
  // 7892 but counts as not set, so nothing is reported.
  const Case cases[] = {
      {"0", 7892, true}, {"70000", 7892, true}, {"8080.5", 7892, true}, {"\"8080\"", 7892, true},
      {"true", 7892, true}, {"8080.0", 8080, false}, {"8080", 8080, false}, {"null", 7892, false},
  };
  for (const auto& c : cases) {
    // The value is pasted in as raw JSON text, which is why the row for a string carries its own
    // escaped quotes.
    const Json stored = J((std::string(R"({"mixed-port":)") + c.value + "}").c_str());
    EXPECT_EQ(PatchClashConfig::fromJson(stored).mixedPort, c.port) << c.value;
    auto bad = unusableMixedPort(stored);
    EXPECT_EQ(bad.has_value(), c.unusable) << c.value;
    // The report hands back the stored value itself, for example 70000 or the string, not the port
    // used in its place.
    if (bad) { EXPECT_EQ(*bad, stored["mixed-port"]); }
  }
  // With no key, no map or no stored config at all there is no port to complain about, so the
  // result is empty instead of an error.
  EXPECT_FALSE(unusableMixedPort(J("{}")).has_value());
  EXPECT_FALSE(unusableMixedPort(J("[1]")).has_value());
  EXPECT_FALSE(unusableMixedPort(std::nullopt).has_value());
}

TEST(PatchClashConfig, EnumerationFallbacksAndFailures) {
  // These two fields absorb an unknown name and take a fixed value. The four in the loop below
  // throw instead, so one unknown name there makes the whole read fail.
  EXPECT_EQ(PatchClashConfig::fromJson(J(R"({"find-process-mode":"sometimes"})")).findProcessMode, FindProcessMode::off);
  EXPECT_EQ(PatchClashConfig::fromJson(J(R"({"interface-name-mode":"x"})")).interfaceNameMode, InterfaceNameMode::clear);
  for (const char* bad : {R"({"mode":"smart"})", R"({"log-level":"loud"})", R"({"geodata-loader":"x"})",
                          R"({"external-controller":"0.0.0.0:1"})"})
    EXPECT_THROW(PatchClashConfig::fromJson(J(bad)), ArgumentError) << bad;
  // A wrong kind inside a nested value, here a number where a text belongs, is a FormatError, as
  // opposed to the ArgumentError for an unknown name.
  EXPECT_THROW(PatchClashConfig::fromJson(J(R"({"hosts":{"a":1}})")), FormatError);
  EXPECT_THROW(PatchClashConfig::fromJson(J(R"({"mitm":{"hostname":[1]}})")), FormatError);
}

TEST(PatchClashConfig, GeoUrlsAndUserAgent) {
  // One entry of the four takes effect. The hyphenated geo-site is recognised, the upper-case
  // GEOIP is not, and an empty text or a number leaves that resource at its default URL.
  const auto c = PatchClashConfig::fromJson(
      J(R"({"geox-url":{"geo-site":"https://x/site.dat","GEOIP":"https://x/ip.dat","asn":"","mmdb":5}})"));
  auto expected = defaultGeoXUrl();
  expected.insert(GeoResource::GEOSITE, "https://x/site.dat");
  EXPECT_EQ(c.geoXUrl.entries(), expected.entries());
  // Writing uses the lower-case names without a hyphen, in a fixed order, whatever spelling was
  // read.
  const Json written = c.toJson()["geox-url"];
  std::vector<std::string> keys;
  for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"mmdb", "asn", "geoip", "geosite"}));
  // This stored agent text and a number both read as unset, while an empty text is kept as a value
  // of its own. Code that uses the field must therefore tell empty from absent.
  EXPECT_FALSE(PatchClashConfig::fromJson(J(R"({"global-ua":"clash-verge/v2.4.2"})")).globalUa.has_value());
  EXPECT_FALSE(PatchClashConfig::fromJson(J(R"({"global-ua":3})")).globalUa.has_value());
  EXPECT_EQ(PatchClashConfig::fromJson(J(R"({"global-ua":""})")).globalUa, QString(""));
}

// A stored geo map of the wrong kind reads as no map: the four defaults, with nothing thrown,
// so the settings salvage neither drops it nor logs a damaged value.
TEST(PatchClashConfig, AGeoMapOfTheWrongKindFallsBackQuietly) {
  for (const char* stored : {R"({"geox-url":"https://x/geo"})", R"({"geox-url":["a"]})", R"({"geox-url":7})",
                             R"({"geox-url":true})"}) {
    SCOPED_TRACE(stored);
    kstest::LogCapture log;
    PatchClashConfig c;
    ASSERT_NO_THROW(c = PatchClashConfig::fromJson(J(stored)));
    EXPECT_EQ(c.geoXUrl.entries(), defaultGeoXUrl().entries());
    // The same input goes through the salvaging decoder as well. The capture was opened before
    // both reads, so the empty log below covers the two of them.
    const PatchClashConfig salvaged = decodeSalvaging<PatchClashConfig>(
        "patch config", J(stored), [](const Json& j) { return PatchClashConfig::fromJson(j); });
    EXPECT_EQ(salvaged.geoXUrl.entries(), defaultGeoXUrl().entries());
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
  }
}

TEST(PatchClashConfig, LegacyGeneralOverrideKeys) {
  using K = GeneralOverrideKey;
  // A legacy map holds no key list, so the keys are worked out from its values. A stored test URL
  // equal to the default adds nothing; a different one puts testUrl after the four standard keys.
  const std::string same = std::string(R"({"test-url":")") + defaultTestUrl().toStdString() + "\"}";
  EXPECT_EQ(PatchClashConfig::fromJson(J(same.c_str())).generalOverrideKeys.items(),
            (std::vector<K>{K::unifiedDelay, K::tcpConcurrent, K::ipv6, K::geodataLoader}));
  const auto changed = PatchClashConfig::fromJson(J(R"({"test-url":"http://x/generate_204"})"));
  EXPECT_EQ(changed.generalOverrideKeys.items().back(), K::testUrl);
  // A list that is present is taken as it stands, even when empty, and the legacy keys are not
  // added.
  EXPECT_TRUE(PatchClashConfig::fromJson(J(R"({"general-override-keys":[]})")).generalOverrideKeys.isEmpty());
}

TEST(PatchClashConfig, LegacyTunOverride) {
  using K = TunOverrideKey;
  // Without a tun-override-keys list, the fields found under tun are copied to the override and
  // their names become the key set. The three stored fields give exactly three keys, and tun
  // itself still keeps its route address.
  const auto c = PatchClashConfig::fromJson(
      J(R"({"tun":{"mtu":1500,"strict-route":true,"route-address":["10.0.0.0/8"]}})"));
  EXPECT_EQ(c.tunOverride.mtu, 1500);
  EXPECT_TRUE(c.tunOverride.strictRoute);
  EXPECT_EQ(c.tunOverride.routeAddress, QStringList{"10.0.0.0/8"});
  EXPECT_EQ(c.tunOverrideKeys.items(), (std::vector<K>{K::mtu, K::strictRoute, K::routeAddress}));
  EXPECT_EQ(c.tun.routeAddress, QStringList{"10.0.0.0/8"});
  // The empty key list turns the legacy copy off, so the stored mtu of 1500 does not reach the
  // override, which stays at its defaults.
  const auto keyed = PatchClashConfig::fromJson(J(R"({"tun":{"mtu":1500},"tun-override-keys":[]})"));
  EXPECT_TRUE(keyed.tunOverrideKeys.isEmpty());
  EXPECT_EQ(keyed.tunOverride, ProfileTun{});
}

TEST(PatchClashConfig, LegacyDnsKeysOnlyWithDnsAndNoKeyList) {
  // The 20 keys are added when a dns section exists, even an empty one, and no key list does.
  // Either condition alone leaves the set empty.
  EXPECT_EQ(PatchClashConfig::fromJson(J(R"({"dns":{}})")).dnsOverrideKeys.size(), 20);
  EXPECT_TRUE(PatchClashConfig::fromJson(J(R"({"dns":{},"dns-override-keys":[]})")).dnsOverrideKeys.isEmpty());
  EXPECT_TRUE(PatchClashConfig::fromJson(J("{}")).dnsOverrideKeys.isEmpty());
}

TEST(PatchClashConfig, DamagedSectionsAreSalvagedWithTheirLabels) {
  kstest::LogCapture log;
  // Damage costs the damaged entry alone: enable survives beside the unknown stack, and uid 1
  // survives beside the text in the same list. The empty tun-override-keys list rules out the
  // legacy copy from tun, so tun-override is read as written.
  const auto c = PatchClashConfig::fromJson(
      J(R"({"tun":{"stack":"warp","enable":true},"dns":{"cache-max-size":"big"},"tun-override":{"include-uid":[1,"x"]},"tun-override-keys":[]})"));
  EXPECT_EQ(c.tun.stack, TunStack::mips);
  EXPECT_TRUE(c.tun.enable);
  EXPECT_EQ(c.dns.cacheMaxSize, 4096);
  EXPECT_EQ(c.tunOverride.includeUid, QList<int64_t>{1});
  // Each section logs one line under its own label, in the order tun, dns, tun override, and a
  // damaged list element is named by its index. The size must be asserted first, since the checks
  // below index into the list.
  ASSERT_EQ(log.lines.size(), 3);
  EXPECT_TRUE(log.lines[0].startsWith("[APP] Discarded damaged tun config values stack: "));
  EXPECT_TRUE(log.lines[1].startsWith("[APP] Discarded damaged dns config values cache-max-size: "));
  EXPECT_TRUE(log.lines[2].startsWith("[APP] Discarded damaged tun override values include-uid[1]: "));
}

TEST(PatchClashConfig, SecretIsNeverStored) {
  PatchClashConfig c;
  c.secret = "s3cret";
  c.mixedPort = 1234;
  EXPECT_TRUE(c.toString().contains("secret: ***"));
  const auto back = PatchClashConfig::fromJson(parseJson(jsonBytes(c.toJson())));
  EXPECT_TRUE(back.secret.isEmpty());
  // The expected value drops the secret, which JSON does not carry. Taking the key set from the
  // config just read leaves that field out of the comparison, so the check rests on the others,
  // such as port 1234.
  PatchClashConfig expect = c;
  expect.secret.clear();
  expect.generalOverrideKeys = back.generalOverrideKeys;
  EXPECT_EQ(back, expect);
}

TEST(PatchClashConfig, EnsureControllerSecret) {
  // The controller is closed by default, and a closed controller keeps no secret: an existing one
  // is cleared.
  PatchClashConfig closed;
  closed.secret = "x";
  EXPECT_TRUE(closed.ensureControllerSecret().secret.isEmpty());
  PatchClashConfig open;
  open.externalController = ExternalControllerStatus::open;
  const QString made = open.ensureControllerSecret().secret;
  EXPECT_EQ(made.size(), 32);
  // isLetterOrNumber also accepts letters outside ASCII, so the code point needs its own bound.
  for (QChar ch : made) EXPECT_TRUE(ch.isLetterOrNumber() && ch.unicode() < 128);
  // An existing secret is left alone, so calling this again on an open controller does not change
  // it.
  open.secret = "kept";
  EXPECT_EQ(open.ensureControllerSecret(), open);
  EXPECT_EQ(PatchClashConfig{}.ensureControllerSecret(), PatchClashConfig{});
}

TEST(PatchClashConfig, UpdateParams) {
  PatchClashConfig c;
  // The field is set to false but its override key is not, so the parameter stays empty. That
  // keeps "not overridden" apart from "overridden with false", which appears once the key is added
  // below.
  c.ipv6 = false;
  c.mixedPort = 7000;
  c.externalController = ExternalControllerStatus::open;
  CoreOptions options;
  options.testUrl = "t";
  auto p = c.toUpdateParams({"u:p"}, options);
  EXPECT_FALSE(p.ipv6.has_value());
  EXPECT_FALSE(p.tcpConcurrent.has_value());
  EXPECT_FALSE(p.unifiedDelay.has_value());
  c.generalOverrideKeys = {GeneralOverrideKey::ipv6};
  p = c.toUpdateParams({"u:p"}, options);
  // An empty optional does not equal false, so this passes only when the value is present.
  EXPECT_EQ(p.ipv6, false);
  const Json j = p.toJson();
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  // Fields that are not overridden still appear in the JSON, with null as their value, as
  // tcp-concurrent shows below. The key list therefore does not depend on the override set.
  EXPECT_EQ(keys, (std::vector<std::string>{"tun", "mixed-port", "allow-lan", "find-process-mode", "mode", "log-level",
                                            "ipv6", "tcp-concurrent", "external-controller", "secret", "unified-delay",
                                            "authentication", "geo-auto-update", "geo-update-interval", "geox-url",
                                            "options"}));
  EXPECT_EQ(j["tun"], c.tun.coreJson());
  EXPECT_EQ(j["external-controller"], "127.0.0.1:9090");
  EXPECT_TRUE(j["tcp-concurrent"].is_null());
  EXPECT_EQ(j["geox-url"].begin().key(), "mmdb");
  // The core options travel as their own record: its keys on the wire, its text form in the request's.
  EXPECT_EQ(j["options"], J(R"({"test-url":"t","skip-cert-verify":false,"delay-test-timeout":8000,"mitm-capture":false})"));
  EXPECT_TRUE(p.toString().contains(
      "options: CoreOptions(testUrl: t, skipCertVerify: false, delayTestTimeout: 8000, mitmCapture: false)"))
      << p.toString().toStdString();
  // The text form hides the controller secret and the listener credentials, empty or not; JSON and
  // equality keep them.
  const QString emptyText = UpdateParams{}.toString();
  EXPECT_TRUE(emptyText.contains("secret: ***")) << emptyText.toStdString();
  EXPECT_TRUE(emptyText.contains("authentication: ***")) << emptyText.toStdString();
  p.secret = "controller-secret";
  p.authentication = {"user:listener-password"};
  const QString text = p.toString();
  EXPECT_FALSE(text.contains("controller-secret"));
  EXPECT_FALSE(text.contains("listener-password"));
  EXPECT_TRUE(text.contains("authentication: ***"));
  EXPECT_EQ(p.toJson()["authentication"][0], "user:listener-password");
  UpdateParams other = p;
  other.authentication = {"user:other"};
  EXPECT_FALSE(other == p);
}

TEST(PatchClashConfig, SetupOnlyPinsLiveFields) {
  PatchClashConfig base;
  // Applies one change to a fresh copy of the base and returns its setup form. If that equals ref,
  // setupOnly overrides the field with a fixed value; if not, the field belongs to the setup form.
  auto variant = [&](auto change) {
    PatchClashConfig c = base;
    change(c);
    return c.setupOnly();
  };
  const auto ref = base.setupOnly();
  EXPECT_EQ(variant([](auto& c) { c.mode = Mode::global; }), ref);
  EXPECT_EQ(variant([](auto& c) { c.mixedPort = 1; }), ref);
  EXPECT_EQ(variant([](auto& c) { c.tun.enable = true; }), ref);
  EXPECT_EQ(variant([](auto& c) { c.testUrl = "http://x"; }), ref);
  EXPECT_EQ(variant([](auto& c) { c.mitm.capture = true; }), ref);
  EXPECT_NE(variant([](auto& c) { c.socksPort = 1; }), ref);
  EXPECT_NE(variant([](auto& c) { c.dns.enable = true; }), ref);
  EXPECT_NE(variant([](auto& c) { c.hosts.insert("a", "1.1.1.1"); }), ref);
}

TEST(PatchClashConfig, GeneralOverrideJsonNeverHoldsTestUrl) {
  PatchClashConfig c;
  c.generalOverrideKeys = {GeneralOverrideKey::testUrl};
  EXPECT_EQ(c.generalOverrideJson(), Json::object());
  // The set names geodataLoader before ipv6, yet ipv6 is written first: the order is the writer's,
  // not the set's. The testUrl key adds nothing, alone or beside others.
  c.generalOverrideKeys = {GeneralOverrideKey::geodataLoader, GeneralOverrideKey::testUrl, GeneralOverrideKey::ipv6};
  EXPECT_EQ(c.generalOverrideJson().dump(), R"({"ipv6":true,"geodata-loader":"memconservative"})");
}

TEST(GeoResource, ReadingAndKeys) {
  EXPECT_EQ(geoResourceFromJson("geo-ip"), GeoResource::GEOIP);
  EXPECT_EQ(geoResourceFromJson("geoip"), GeoResource::GEOIP);
  // The hyphenated and the plain lower-case names are read; the upper-case form, which the
  // updating key below does use, is refused.
  EXPECT_THROW(geoResourceFromJson("GEOIP"), ArgumentError);
  EXPECT_EQ(geoResourceUpdatingKey(GeoResource::MMDB), "geo_resource_MMDB");
  EXPECT_TRUE(RuleTargets::ruleTargets().contains("GLOBAL"));
  EXPECT_TRUE(RuleTargets::ruleTargets().contains("REJECT-DROP"));
  EXPECT_FALSE(RuleTargets::ruleTargets().contains("REJECT_DROP"));
  // GLOBAL is a rule target without being a base target, so the two lists are not interchangeable.
  EXPECT_FALSE(RuleTargets::baseTargets().contains("GLOBAL"));
}
