#include "dns.h"
#include "platform/base/salvage.h"
#include "platform/base/text_utils.h"

namespace ks {

const QStringList& defaultFakeIpFilter() {
  // The hosts that the Windows network connectivity status indicator queries.
  static const QStringList hosts{"dns.msftncsi.com", "www.msftncsi.com", "www.msftconnecttest.com"};
  return hosts;
}

const QStringList& defaultNameservers() {
  static const QStringList servers{"https://doh.pub/dns-query", "tls://223.5.5.5:853"};
  return servers;
}

Dns Dns::safeDnsFromJson(const Json& json) {
  return decodeSalvaging<Dns>(QStringLiteral("dns config"), json, [](const Json& j) { return Dns::fromJson(j); });
}

Json splitPolicyServers(const OrderedMap<QString, QString>& policy) {
  Json out = Json::object();
  for (const auto& [k, v] : policy) {
    const QStringList parts = splitSeparatorParts(v);
    if (parts.size() >= 2) out[k.toStdString()] = codec::writeTextList(parts);
    else out[k.toStdString()] = v.toStdString();
  }
  return out;
}

namespace {
std::string scalarText(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_float()) return realText(v.get<double>()).toStdString();
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}
}  // namespace

Json joinPolicyServers(const Json& value) {
  if (!value.is_object()) return value;
  Json out = Json::object();
  for (auto it = value.begin(); it != value.end(); ++it) {
    const Json& v = it.value();
    if (v.is_array()) {
      std::string joined;
      bool first = true;
      for (const auto& e : v) {
        if (!first) joined += ", ";
        first = false;
        joined += scalarText(e);
      }
      out[it.key()] = joined;
    } else {
      out[it.key()] = scalarText(v);
    }
  }
  return out;
}

const DnsOverrideKeys& legacyDnsOverrideKeys() {
  using K = DnsOverrideKey;
  static const DnsOverrideKeys keys{K::enable, K::listen, K::useHosts, K::useSystemHosts, K::ipv6, K::respectRules,
                                    K::preferH3, K::enhancedMode, K::fakeIpRange, K::fakeIpFilter,
                                    K::defaultNameserver, K::nameserverPolicy, K::nameserver, K::fallback,
                                    K::proxyServerNameserver, K::fallbackFilterGeoip, K::fallbackFilterGeoipCode,
                                    K::fallbackFilterGeosite, K::fallbackFilterIpcidr, K::fallbackFilterDomain};
  return keys;
}

const DnsOverrideKeys& generalDnsOverrideKeys() {
  using K = DnsOverrideKey;
  static const DnsOverrideKeys keys{K::listen, K::useHosts, K::useSystemHosts, K::ipv6, K::respectRules,
                                    K::preferH3, K::cacheAlgorithm, K::enhancedMode, K::fakeIpFilter,
                                    K::fakeIpFilterMode, K::defaultNameserver, K::nameserver, K::fallback,
                                    K::proxyServerNameserver, K::directNameserver};
  return keys;
}

namespace DnsOverride {
Json fullJson(const Dns& dns) {
  Json j = dns.toJson();
  j["fallback-filter"] = dns.fallbackFilter.toJson();
  j["nameserver-policy"] = splitPolicyServers(dns.nameserverPolicy);
  j["proxy-server-nameserver-policy"] = splitPolicyServers(dns.proxyServerNameserverPolicy);
  return j;
}

Json overrideJson(const Dns& dns, const DnsOverrideKeys& keys) {
  if (keys.isEmpty()) return Json::object();
  return OverrideKey::overrideJson(fullJson(dns), keys);
}

QString overrideYaml(const Dns& dns, const DnsOverrideKeys& keys) { return writeYaml(overrideJson(dns, keys)); }

std::pair<Dns, DnsOverrideKeys> applyOverrideYaml(const Dns& dns, const QString& text) {
  Json j = fullJson(dns);
  auto touched = OverrideKey::applyOverrideYaml<DnsOverrideKey>(text, j, QStringLiteral("DNS"));
  if (!touched) return {dns, {}};
  for (const char* k : {"nameserver-policy", "proxy-server-nameserver-policy"}) j[k] = joinPolicyServers(j[k]);
  return {Dns::fromJson(j), *touched};
}
}  // namespace DnsOverride

Json mergeDnsOverride(const Json& base, const Json& override_) {
  Json out = base.is_object() ? base : Json::object();
  if (!override_.is_object()) return out;
  for (auto it = override_.begin(); it != override_.end(); ++it) {
    Json v = it.value();
    if (it.key() == "fallback-filter") {
      auto cur = out.find(it.key());
      if (cur != out.end() && cur->is_object() && v.is_object()) {
        Json merged = *cur;
        for (auto f = v.begin(); f != v.end(); ++f) merged[f.key()] = f.value();
        v = std::move(merged);
      }
    }
    out[it.key()] = std::move(v);
  }
  return out;
}

Json withLegacyDnsOverrideKeys(const Json& json) {
  if (!json.is_object() || json.contains("dns-override-keys") || !json.contains("dns")) return json;
  Json out = json;
  out["dns-override-keys"] = OverrideKey::setToJson(legacyDnsOverrideKeys());
  return out;
}

namespace DnsOverrideSpec {
QList<DnsOverrideKey> values(const std::optional<DnsOverrideKeys>& restrictTo) {
  QList<DnsOverrideKey> out;
  if (restrictTo) {
    for (auto k : *restrictTo) out << k;
  } else {
    for (auto k : enumValues<DnsOverrideKey>()) out << k;
  }
  return out;
}

std::optional<QString> description(DnsOverrideKey key) {
  switch (key) {
    case DnsOverrideKey::enable: return QStringLiteral("statusDesc");
    case DnsOverrideKey::listenRoutingMark: return QStringLiteral("listenRoutingMarkDesc");
    case DnsOverrideKey::respectRules: return QStringLiteral("respectRulesDesc");
    default: return std::nullopt;
  }
}

std::optional<QString> fieldDescription(DnsOverrideKey key) {
  using K = DnsOverrideKey;
  switch (key) {
    case K::fakeIpFilter: return QStringLiteral("fakeipFilterDesc");
    case K::defaultNameserver: return QStringLiteral("defaultNameserverDesc");
    case K::nameserverPolicy: return QStringLiteral("nameserverPolicyDesc");
    case K::nameserver: return QStringLiteral("nameserverDesc");
    case K::fallback: return QStringLiteral("fallbackDesc");
    case K::proxyServerNameserver: return QStringLiteral("proxyServerNameserverDesc");
    case K::proxyServerNameserverPolicy: return QStringLiteral("proxyServerNameserverPolicyDesc");
    case K::directNameserver: return QStringLiteral("directNameserverDesc");
    case K::fallbackFilterGeosite: return QStringLiteral("fallbackFilterGeositeDesc");
    case K::fallbackFilterIpcidr: return QStringLiteral("fallbackFilterIpcidrDesc");
    case K::fallbackFilterDomain: return QStringLiteral("fallbackFilterDomainDesc");
    default: return description(key);
  }
}

Json read(const Dns& dns, DnsOverrideKey key) {
  const Json j = dns.toJson();
  const std::string f = OverrideKey::field(key).toStdString();
  if (auto p = OverrideKey::parent(key)) return j.at(p->toStdString()).at(f);
  return j.at(f);
}

Dns write(const Dns& dns, DnsOverrideKey key, const Json& value) {
  Json j = dns.toJson();
  const std::string f = OverrideKey::field(key).toStdString();
  if (auto p = OverrideKey::parent(key)) j[p->toStdString()][f] = value;
  else j[f] = value;
  return Dns::fromJson(j);
}
}  // namespace DnsOverrideSpec

}  // namespace ks
