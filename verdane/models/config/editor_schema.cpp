#include "verdane/models/config/editor_schema.h"

namespace ks {

YamlFields YamlSchema::fieldsFor(const std::optional<QString>& type) const {
  YamlFields out = fields;
  if (type)
    if (const YamlFields* extra = variants.find(*type))
      for (const auto& [k, v] : *extra) out.insert(k, v);
  return out;
}

namespace {

using S = YamlSchemaRef;

S scalar(QStringList values = {}, YamlScalar kind = YamlScalar::plain) {
  auto s = std::make_shared<YamlSchema>();
  s->values = std::move(values);
  s->scalar = kind;
  return s;
}
S names(YamlScalar kind) { return scalar({}, kind); }
S boolean() { return scalar({QStringLiteral("true"), QStringLiteral("false")}); }
S list(S item) {
  auto s = std::make_shared<YamlSchema>();
  s->kind = YamlKind::list;
  s->item = std::move(item);
  return s;
}
S texts(QStringList values = {}) { return list(scalar(std::move(values))); }
S map(YamlFields fields, OrderedMap<QString, YamlFields> variants = {}, S item = nullptr) {
  auto s = std::make_shared<YamlSchema>();
  s->kind = YamlKind::map;
  s->fields = std::move(fields);
  s->variants = std::move(variants);
  s->item = std::move(item);
  return s;
}
// A mapping of free keys, each holding `item`.
S freeMap(S item = scalar()) { return map({}, {}, std::move(item)); }
// Plain scalar keys without suggestions.
YamlFields plain(std::initializer_list<const char*> keys) {
  YamlFields out;
  for (const char* k : keys) out.insert(QLatin1String(k), scalar());
  return out;
}
YamlFields operator+(YamlFields a, const YamlFields& b) {
  for (const auto& [k, v] : b) a.insert(k, v);
  return a;
}

const QStringList& resolvers() {
  static const QStringList r{"https://dns.alidns.com/dns-query", "https://doh.pub/dns-query",
                             "https://dns.google/dns-query",     "https://cloudflare-dns.com/dns-query",
                             "tls://dns.google",                 "tls://1.1.1.1",
                             "quic://dns.adguard-dns.com",       "223.5.5.5",
                             "119.29.29.29",                     "8.8.8.8",
                             "1.1.1.1",                          "system",
                             "dhcp://en0"};
  return r;
}
const QStringList kStacks{"mixed", "system", "gvisor", "mips"};
const QStringList kStackCongestion{"cubic", "reno", "bbr", "bbr3"};
const QStringList kDnsHijack{"any:53", "tcp://any:53"};
const QStringList kProviderTypes{"http", "file", "inline"};
const QString kCheckUrl = QStringLiteral("https://www.gstatic.com/generate_204");

YamlFields serverTlsKeys() {
  return plain({"certificate", "private-key"}) +
         YamlFields{{"client-auth-type", scalar({"request", "require-any", "verify-if-given", "require-and-verify"})},
                    {"client-auth-cert", scalar()},
                    {"ech-key", scalar()}};
}

S dnsSection() {
  const S servers = texts(resolvers());
  return map({{"enable", boolean()},
              {"listen", scalar({"0.0.0.0:1053"})},
              {"listen-routing-mark", scalar()},
              {"ipv6", boolean()},
              {"ipv6-timeout", scalar()},
              {"prefer-h3", boolean()},
              {"cache-algorithm", scalar({"lru", "arc"})},
              {"cache-max-size", scalar()},
              {"use-hosts", boolean()},
              {"use-system-hosts", boolean()},
              {"respect-rules", boolean()},
              {"enhanced-mode", scalar({"fake-ip", "redir-host", "normal"})},
              {"fake-ip-range", scalar({"198.18.0.1/16"})},
              {"fake-ip-range6", scalar()},
              {"fake-ip-filter", texts()},
              {"fake-ip-filter-mode", scalar({"blacklist", "whitelist", "rule"})},
              {"fake-ip-ttl", scalar()},
              {"default-nameserver", servers},
              {"nameserver", servers},
              {"fallback", servers},
              {"fallback-lazy-query", boolean()},
              {"proxy-server-nameserver", servers},
              {"direct-nameserver", servers},
              {"direct-nameserver-follow-policy", boolean()},
              {"nameserver-policy", freeMap(servers)},
              {"proxy-server-nameserver-policy", freeMap(servers)},
              {"fallback-filter", map({{"geoip", boolean()},
                                       {"geoip-code", scalar({"CN"})},
                                       {"geosite", texts()},
                                       {"ipcidr", texts()},
                                       {"domain", texts()}})}});
}

S tunSection() {
  YamlFields f{{"enable", boolean()},           {"stack", scalar(kStacks)},        {"device", scalar()},
               {"dns-hijack", texts(kDnsHijack)}, {"auto-route", boolean()},       {"auto-redirect", boolean()},
               {"auto-detect-interface", boolean()}, {"strict-route", boolean()},  {"mtu", scalar()},
               {"gso", boolean()},              {"gso-max-size", scalar()},        {"udp-timeout", scalar()},
               {"endpoint-independent-nat", boolean()}, {"disable-icmp-forwarding", boolean()}};
  for (const char* k : {"route-address", "route-exclude-address"}) f.insert(QLatin1String(k), texts());
  for (const char* k : {"route-address-set", "route-exclude-address-set"})
    f.insert(QLatin1String(k), list(names(YamlScalar::ruleProvider)));
  for (const char* k : {"include-interface", "exclude-interface", "include-uid", "exclude-uid", "exclude-src-port",
                        "exclude-dst-port"})
    f.insert(QLatin1String(k), texts());
  f.insert(QStringLiteral("congestion-controller"), scalar(kStackCongestion));
  return map(f);
}

S snifferSection() {
  const S protocol = map({{"ports", texts()}, {"override-destination", boolean()}});
  return map({{"enable", boolean()},
              {"force-dns-mapping", boolean()},
              {"parse-pure-ip", boolean()},
              {"override-destination", boolean()},
              {"sniff", map({{"HTTP", protocol}, {"TLS", protocol}, {"QUIC", protocol}})},
              {"force-domain", texts()},
              {"skip-domain", texts()},
              {"skip-src-address", texts()},
              {"skip-dst-address", texts()}});
}

S ntpSection() {
  return map({{"enable", boolean()},
              {"write-to-system", boolean()},
              {"server", scalar({"time.apple.com", "pool.ntp.org"})},
              {"port", scalar()},
              {"interval", scalar()},
              {"dialer-proxy", names(YamlScalar::outbound)}});
}

S proxyMapping() {
  return map({{"name", scalar()},
              {"type", scalar({"ss", "ssr", "vmess", "vless", "trojan", "anytls", "hysteria2", "hysteria", "tuic",
                               "wireguard", "socks5", "http", "snell", "ssh", "mieru", "easytier", "shadowquic",
                               "gost-relay", "sudoku", "masque", "trusttunnel", "openvpn", "tailscale", "zerotier",
                               "direct", "dns", "reject", "rematch"})},
              {"server", scalar()},
              {"port", scalar()},
              {"udp", boolean()},
              {"dialer-proxy", names(YamlScalar::outbound)}});
}

YamlFields groupFields(bool withIncludeAll) {
  YamlFields f{{"name", scalar()},
               {"type", scalar({"select", "url-test", "fallback", "load-balance"})},
               {"proxies", list(names(YamlScalar::policy))},
               {"use", list(names(YamlScalar::proxyProvider))},
               {"use-position", freeMap()},
               {"url", scalar({kCheckUrl})},
               {"interval", scalar()},
               {"lazy", boolean()},
               {"timeout", scalar()},
               {"max-failed-times", scalar()},
               {"empty-fallback", names(YamlScalar::policy)},
               {"expected-status", scalar()},
               {"filter", scalar()},
               {"exclude-filter", scalar()},
               {"exclude-type", scalar()},
               {"disable-udp", boolean()},
               {"hidden", boolean()},
               {"icon", scalar()}};
  if (withIncludeAll)
    for (const char* k : {"include-all", "include-all-proxies", "include-all-providers"}) f.insert(QLatin1String(k), boolean());
  return f;
}
OrderedMap<QString, YamlFields> groupVariants() {
  return {{"select", YamlFields{{"default-selected", names(YamlScalar::policy)}}},
          {"url-test", plain({"tolerance"})},
          {"load-balance", YamlFields{{"strategy", scalar({"consistent-hashing", "round-robin", "sticky-sessions"})},
                                      {"hash-key", scalar({"in-user"})}}}};
}

S ruleProviderMapping() {
  return map(YamlFields{{"type", scalar(kProviderTypes)},
                        {"behavior", scalar({"domain", "ipcidr", "classical"})},
                        {"format", scalar({"yaml", "text", "mrs"})}} +
             plain({"url", "path", "interval"}) + YamlFields{{"proxy", names(YamlScalar::outbound)}} +
             plain({"size-limit"}) + YamlFields{{"header", freeMap(texts())}} + plain({"path-in-bundle"}) +
             YamlFields{{"payload", list(names(YamlScalar::rulePayload))}});
}

S proxyProviderMapping() {
  return map(YamlFields{{"type", scalar(kProviderTypes)}} + plain({"url", "path", "interval"}) +
             YamlFields{{"proxy", names(YamlScalar::outbound)}, {"dialer-proxy", names(YamlScalar::outbound)}} +
             plain({"size-limit"}) + YamlFields{{"header", freeMap(texts())}} + plain({"age-secret-key"}) +
             YamlFields{{"health-check", map({{"enable", boolean()},
                                              {"url", scalar({kCheckUrl})},
                                              {"interval", scalar()},
                                              {"timeout", scalar()},
                                              {"lazy", boolean()},
                                              {"expected-status", scalar()}})}} +
             plain({"filter", "exclude-filter", "exclude-type"}) + YamlFields{{"payload", list(proxyMapping())}});
}

S listenerMapping() {
  return map({{"name", scalar()},
              {"type", scalar({"mixed", "socks", "http", "redir", "tproxy", "tun", "tunnel", "shadowsocks", "vmess",
                               "vless", "trojan", "tuic", "hysteria2", "anytls", "mieru", "snell", "hysteria2-realm",
                               "shadowquic", "sudoku", "trusttunnel"})},
              {"port", scalar()},
              {"listen", scalar()},
              {"routing-mark", scalar()},
              {"rule", names(YamlScalar::subRule)},
              {"proxy", names(YamlScalar::outbound)}});
}

struct Trees {
  S dns = dnsSection();
  S tun = tunSection();
  S sniffer = snifferSection();
  S ntp = ntpSection();
  S proxyGroup = map(groupFields(false), groupVariants());
  S rules = list(names(YamlScalar::rule));
  S shareLinks = scalar();
  S provider = map({{"proxies", list(proxyMapping())}, {"payload", list(names(YamlScalar::rulePayload))}});
  S config;

  Trees() {
    YamlFields root = plain({"mixed-port", "port", "socks-port", "redir-port", "tproxy-port", "ss-config", "vmess-config"});
    root = root + YamlFields{{"inbound-tfo", boolean()},
                             {"inbound-mptcp", boolean()},
                             {"allow-lan", boolean()},
                             {"bind-address", scalar({"*"})},
                             {"lan-allowed-ips", texts()},
                             {"lan-disallowed-ips", texts()},
                             {"authentication", texts()},
                             {"skip-auth-prefixes", texts()},
                             {"mode", scalar({"rule", "global", "direct"})},
                             {"log-level", scalar({"info", "warning", "error", "debug", "silent"})},
                             {"ipv6", boolean()},
                             {"unified-delay", boolean()},
                             {"tcp-concurrent", boolean()},
                             {"find-process-mode", scalar({"strict", "always", "off"})}};
    root = root + plain({"global-ua", "keep-alive-interval", "keep-alive-idle"}) +
           YamlFields{{"disable-keep-alive", boolean()}} + plain({"interface-name", "routing-mark"}) +
           YamlFields{{"etag-support", boolean()},
                      {"external-controller", scalar({"127.0.0.1:9090"})},
                      {"external-controller-routing-mark", scalar()},
                      {"external-controller-cors", map({{"allow-origins", texts()}, {"allow-private-network", boolean()}})}} +
           plain({"secret", "external-ui", "external-ui-name", "external-ui-url", "external-doh-server"}) +
           YamlFields{{"profile", map({{"store-selected", boolean()}, {"store-fake-ip", boolean()}})},
                      {"geodata-mode", boolean()},
                      {"geodata-loader", scalar({"memconservative", "standard"})},
                      {"geosite-matcher", scalar({"succinct", "mph"})},
                      {"geo-auto-update", boolean()},
                      {"geo-update-interval", scalar()},
                      {"geox-url", map(plain({"geoip", "geosite", "mmdb", "asn"}))},
                      {"hosts", freeMap()},
                      {"tls", map(serverTlsKeys() + YamlFields{{"custom-certifactes", texts()}})},
                      {"experimental", map({{"quic-go-disable-gso", boolean()},
                                            {"quic-go-disable-ecn", boolean()},
                                            {"dialer-ip4p-convert", boolean()}})},
                      {"dns", dns},
                      {"tun", tun},
                      {"sniffer", sniffer},
                      {"ntp", ntp},
                      {"listeners", list(listenerMapping())},
                      {"tunnels", list(map({{"network", texts({"tcp", "udp"})},
                                            {"address", scalar()},
                                            {"target", scalar()},
                                            {"proxy", names(YamlScalar::outbound)}}))},
                      {"tuic-server", map(YamlFields{{"enable", boolean()}, {"listen", scalar()}, {"token", texts()},
                                                     {"users", freeMap()}} +
                                          plain({"certificate", "private-key"}) + YamlFields{{"alpn", texts()}})},
                      {"iptables", map({{"enable", boolean()},
                                        {"inbound-interface", scalar()},
                                        {"bypass", texts()},
                                        {"dns-redirect", boolean()}})},
                      {"proxies", list(proxyMapping())},
                      {"proxy-groups", list(map(groupFields(true), groupVariants()))},
                      {"proxy-providers", freeMap(proxyProviderMapping())},
                      {"rule-providers", freeMap(ruleProviderMapping())},
                      {"rules", rules},
                      {"sub-rules", freeMap(list(names(YamlScalar::rule)))}};
    config = map(root);
  }
};

const Trees& trees() {
  static const Trees t;
  return t;
}

}  // namespace

const YamlSchema& editorSchemaRoot(EditorSchema schema) {
  const Trees& t = trees();
  switch (schema) {
    case EditorSchema::config: return *t.config;
    case EditorSchema::dns: return *t.dns;
    case EditorSchema::ntp: return *t.ntp;
    case EditorSchema::sniffer: return *t.sniffer;
    case EditorSchema::proxyGroup: return *t.proxyGroup;
    case EditorSchema::rules: return *t.rules;
    case EditorSchema::shareLinks: return *t.shareLinks;
    case EditorSchema::provider: return *t.provider;
  }
  return *t.config;
}

std::optional<QString> editorSchemaRootKey(EditorSchema schema) {
  switch (schema) {
    case EditorSchema::dns: return QStringLiteral("dns");
    case EditorSchema::ntp: return QStringLiteral("ntp");
    case EditorSchema::sniffer: return QStringLiteral("sniffer");
    case EditorSchema::proxyGroup: return QStringLiteral("proxy-groups");
    default: return std::nullopt;
  }
}

}  // namespace ks
