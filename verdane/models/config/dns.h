#pragma once
// The core's DNS section, its override keys and the laying of an override over a DNS map.
#include "codecs.h"
#include "config_enums.h"
#include "override_key.h"
#include "platform/base/record.h"
#include <utility>

namespace ks {

struct FallbackFilter {
  bool geoip = true;
  QString geoipCode;
  QStringList geosite;
  QStringList ipcidr;
  QStringList domain;
  KS_RECORD(FallbackFilter, KS_F(geoip), KS_F(geoipCode).key("geoip-code"), KS_F(geosite), KS_F(ipcidr), KS_F(domain))
};

// Defaults that are outside endpoints.
const QStringList& defaultFakeIpFilter();
const QStringList& defaultNameservers();

struct Dns {
  bool enable = false;
  QString listen;
  int64_t listenRoutingMark = 0;
  bool preferH3 = false;
  bool useHosts = true;
  bool useSystemHosts = true;
  bool respectRules = false;
  bool ipv6 = false;
  int64_t ipv6Timeout = 100;
  DnsCacheAlgorithm cacheAlgorithm = DnsCacheAlgorithm::lru;
  int64_t cacheMaxSize = 4096;
  QStringList defaultNameserver{"114.114.114.114", "223.5.5.5", "8.8.8.8", "1.0.0.1"};
  DnsMode enhancedMode = DnsMode::redirHost;
  QString fakeIpRange = QStringLiteral("198.18.0.1/16");
  QString fakeIpRange6;
  QStringList fakeIpFilter = defaultFakeIpFilter();
  FakeIpFilterMode fakeIpFilterMode = FakeIpFilterMode::blacklist;
  int64_t fakeIpTtl = 1;
  OrderedMap<QString, QString> nameserverPolicy;
  QStringList nameserver = defaultNameservers();
  QStringList fallback;
  bool fallbackLazyQuery = false;
  QStringList proxyServerNameserver;
  OrderedMap<QString, QString> proxyServerNameserverPolicy;
  QStringList directNameserver;
  bool directNameserverFollowPolicy = false;
  FallbackFilter fallbackFilter;

  KS_RECORD(Dns, KS_F(enable), KS_F(listen),
            KS_F(listenRoutingMark).key("listen-routing-mark").codec(&codec::truncInt, &codec::writeInt),
            KS_F(preferH3).key("prefer-h3"), KS_F(useHosts).key("use-hosts"),
            KS_F(useSystemHosts).key("use-system-hosts"), KS_F(respectRules).key("respect-rules"), KS_F(ipv6),
            KS_F(ipv6Timeout).key("ipv6-timeout").codec(&codec::truncInt, &codec::writeInt),
            KS_F(cacheAlgorithm).key("cache-algorithm"),
            KS_F(cacheMaxSize).key("cache-max-size").codec(&codec::truncInt, &codec::writeInt),
            KS_F(defaultNameserver).key("default-nameserver"), KS_F(enhancedMode).key("enhanced-mode"),
            KS_F(fakeIpRange).key("fake-ip-range"), KS_F(fakeIpRange6).key("fake-ip-range6"),
            KS_F(fakeIpFilter).key("fake-ip-filter"), KS_F(fakeIpFilterMode).key("fake-ip-filter-mode"),
            KS_F(fakeIpTtl).key("fake-ip-ttl").codec(&codec::truncInt, &codec::writeInt),
            KS_F(nameserverPolicy).key("nameserver-policy"), KS_F(nameserver), KS_F(fallback),
            KS_F(fallbackLazyQuery).key("fallback-lazy-query"),
            KS_F(proxyServerNameserver).key("proxy-server-nameserver"),
            KS_F(proxyServerNameserverPolicy).key("proxy-server-nameserver-policy"),
            KS_F(directNameserver).key("direct-nameserver"),
            KS_F(directNameserverFollowPolicy).key("direct-nameserver-follow-policy"),
            KS_F(fallbackFilter).key("fallback-filter"))

  // The salvaging reader for stored data, label "dns config".
  static Dns safeDnsFromJson(const Json& json);
};

// Joined policy map (one text per key) to the core's form (a list where two or more servers).
Json splitPolicyServers(const OrderedMap<QString, QString>& policy);
// The reverse for pasted YAML values: list values joined with ", ", other values as text;
// a value that is not a map is returned unchanged.
Json joinPolicyServers(const Json& value);

enum class DnsOverrideKey {
  enable, listen, listenRoutingMark, useHosts, useSystemHosts, ipv6, ipv6Timeout, respectRules, preferH3,
  cacheAlgorithm, cacheMaxSize, enhancedMode, fakeIpRange, fakeIpRange6, fakeIpFilter, fakeIpFilterMode, fakeIpTtl,
  defaultNameserver, nameserverPolicy, nameserver, fallback, fallbackLazyQuery, proxyServerNameserver,
  proxyServerNameserverPolicy, directNameserver, directNameserverFollowPolicy, fallbackFilterGeoip,
  fallbackFilterGeoipCode, fallbackFilterGeosite, fallbackFilterIpcidr, fallbackFilterDomain
};
KS_ENUM(DnsOverrideKey, KS_EW(enable, "enable"), KS_EW(listen, "listen"),
        KS_EW(listenRoutingMark, "listen-routing-mark"), KS_EW(useHosts, "use-hosts"),
        KS_EW(useSystemHosts, "use-system-hosts"), KS_EW(ipv6, "ipv6"), KS_EW(ipv6Timeout, "ipv6-timeout"),
        KS_EW(respectRules, "respect-rules"), KS_EW(preferH3, "prefer-h3"), KS_EW(cacheAlgorithm, "cache-algorithm"),
        KS_EW(cacheMaxSize, "cache-max-size"), KS_EW(enhancedMode, "enhanced-mode"),
        KS_EW(fakeIpRange, "fake-ip-range"), KS_EW(fakeIpRange6, "fake-ip-range6"),
        KS_EW(fakeIpFilter, "fake-ip-filter"), KS_EW(fakeIpFilterMode, "fake-ip-filter-mode"),
        KS_EW(fakeIpTtl, "fake-ip-ttl"), KS_EW(defaultNameserver, "default-nameserver"),
        KS_EW(nameserverPolicy, "nameserver-policy"), KS_EW(nameserver, "nameserver"), KS_EW(fallback, "fallback"),
        KS_EW(fallbackLazyQuery, "fallback-lazy-query"), KS_EW(proxyServerNameserver, "proxy-server-nameserver"),
        KS_EW(proxyServerNameserverPolicy, "proxy-server-nameserver-policy"),
        KS_EW(directNameserver, "direct-nameserver"),
        KS_EW(directNameserverFollowPolicy, "direct-nameserver-follow-policy"),
        KS_EW(fallbackFilterGeoip, "fallback-filter.geoip"), KS_EW(fallbackFilterGeoipCode, "fallback-filter.geoip-code"),
        KS_EW(fallbackFilterGeosite, "fallback-filter.geosite"), KS_EW(fallbackFilterIpcidr, "fallback-filter.ipcidr"),
        KS_EW(fallbackFilterDomain, "fallback-filter.domain"))

using DnsOverrideKeys = OrderedSet<DnsOverrideKey>;

// The 20 keys given to settings stored before key sets existed.
const DnsOverrideKeys& legacyDnsOverrideKeys();
// The 15 keys of the general settings' DNS page.
const DnsOverrideKeys& generalDnsOverrideKeys();

namespace DnsOverride {
// Full override JSON: the record's JSON with both policy maps in the core's split form.
Json fullJson(const Dns& dns);
Json overrideJson(const Dns& dns, const DnsOverrideKeys& keys);
QString overrideYaml(const Dns& dns, const DnsOverrideKeys& keys);
// The new record and the keys that the text named (an empty text returns the input, no keys).
std::pair<Dns, DnsOverrideKeys> applyOverrideYaml(const Dns& dns, const QString& text);
}  // namespace DnsOverride

// The base laid under the override: top-level keys replace whole; only "fallback-filter" merges.
Json mergeDnsOverride(const Json& base, const Json& override_);
// Adds the legacy key list when "dns" is stored without "dns-override-keys".
Json withLegacyDnsOverrideKeys(const Json& json);

// The model side of the DNS section's override editor.
namespace DnsOverrideSpec {
// Restricted keys in their order, or all 31.
QList<DnsOverrideKey> values(const std::optional<DnsOverrideKeys>& restrictTo = std::nullopt);
inline Dns defaults() { return Dns{}; }
inline QString title() { return QStringLiteral("DNS"); }
// Message key of the key's description shown with the editor's title (statusDesc...), or none.
std::optional<QString> description(DnsOverrideKey key);
// Message key of the description carried by list- and policy-valued fields, or none.
std::optional<QString> fieldDescription(DnsOverrideKey key);
inline QString illustration() { return QStringLiteral("dns"); }
// The value that the key controls, as JSON (policy maps in their joined form).
Json read(const Dns& dns, DnsOverrideKey key);
// A copy with only that value replaced (read by the strict reader).
Dns write(const Dns& dns, DnsOverrideKey key, const Json& value);
}  // namespace DnsOverrideSpec

}  // namespace ks
