#include "custom_proxy.h"
#include "verdane/common/storage/ids.h"
#include <QHash>

namespace ks {

namespace {
using F = ProxyField;
using K = ProxyFieldKind;

struct FieldSpec {
  QStringList path;
  K kind;
};

const QHash<ProxyField, FieldSpec>& fieldTable() {
  static const QHash<ProxyField, FieldSpec> t{
      {F::username, {{"username"}, K::text}}, {F::password, {{"password"}, K::secret}},
      {F::uuid, {{"uuid"}, K::text}}, {F::psk, {{"psk"}, K::secret}}, {F::key, {{"key"}, K::secret}},
      {F::privateKey, {{"private-key"}, K::secret}}, {F::publicKey, {{"public-key"}, K::text}},
      {F::privateKeyPassphrase, {{"private-key-passphrase"}, K::secret}},
      {F::preSharedKey, {{"pre-shared-key"}, K::secret}}, {F::authStr, {{"auth-str"}, K::secret}},
      {F::cipher, {{"cipher"}, K::choice}}, {F::alterId, {{"alterId"}, K::number}},
      {F::protocol, {{"protocol"}, K::choice}}, {F::obfs, {{"obfs"}, K::choice}},
      {F::transport, {{"transport"}, K::choice}}, {F::up, {{"up"}, K::text}}, {F::down, {{"down"}, K::text}},
      {F::network, {{"network"}, K::choice}}, {F::flow, {{"flow"}, K::choice}},
      {F::wsPath, {{"ws-opts", "path"}, K::text}}, {F::wsHost, {{"ws-opts", "headers", "Host"}, K::text}},
      {F::wsHeaders, {{"ws-opts", "headers"}, K::map}}, {F::wsMaxEarlyData, {{"ws-opts", "max-early-data"}, K::number}},
      {F::wsEarlyDataHeaderName, {{"ws-opts", "early-data-header-name"}, K::text}},
      {F::wsHttpUpgrade, {{"ws-opts", "v2ray-http-upgrade"}, K::toggle}},
      {F::wsHttpUpgradeFastOpen, {{"ws-opts", "v2ray-http-upgrade-fast-open"}, K::toggle}},
      {F::httpMethod, {{"http-opts", "method"}, K::text}}, {F::httpPath, {{"http-opts", "path"}, K::list}},
      {F::httpHost, {{"http-opts", "headers", "Host"}, K::list}}, {F::httpHeaders, {{"http-opts", "headers"}, K::map}},
      {F::h2Host, {{"h2-opts", "host"}, K::list}}, {F::h2Path, {{"h2-opts", "path"}, K::text}},
      {F::grpcServiceName, {{"grpc-opts", "grpc-service-name"}, K::text}},
      {F::xhttpPath, {{"xhttp-opts", "path"}, K::text}}, {F::xhttpHost, {{"xhttp-opts", "host"}, K::text}},
      {F::mkcpSeed, {{"mkcp-opts", "seed"}, K::secret}}, {F::mkcpHeader, {{"mkcp-opts", "header"}, K::choice}},
      {F::mekyaUrl, {{"mekya-opts", "url"}, K::text}}, {F::headers, {{"headers"}, K::map}},
      {F::tls, {{"tls"}, K::toggle}}, {F::sni, {{"sni"}, K::text}}, {F::servername, {{"servername"}, K::text}},
      {F::alpn, {{"alpn"}, K::list}}, {F::skipCertVerify, {{"skip-cert-verify"}, K::toggle}},
      {F::clientFingerprint, {{"client-fingerprint"}, K::choice}},
      {F::realityPublicKey, {{"reality-opts", "public-key"}, K::text}},
      {F::realityShortId, {{"reality-opts", "short-id"}, K::text}}, {F::plugin, {{"plugin"}, K::choice}},
      {F::pluginMode, {{"plugin-opts", "mode"}, K::text}}, {F::pluginHost, {{"plugin-opts", "host"}, K::text}},
      {F::pluginPath, {{"plugin-opts", "path"}, K::text}}, {F::pluginUsername, {{"plugin-opts", "username"}, K::text}},
      {F::pluginPassword, {{"plugin-opts", "password"}, K::secret}},
      {F::pluginVersion, {{"plugin-opts", "version"}, K::number}},
      {F::pluginVersionHint, {{"plugin-opts", "version-hint"}, K::choice}},
      {F::pluginRestlsScript, {{"plugin-opts", "restls-script"}, K::text}},
      {F::pluginKey, {{"plugin-opts", "key"}, K::secret}}, {F::pluginCrypt, {{"plugin-opts", "crypt"}, K::choice}},
      {F::pluginTls, {{"plugin-opts", "tls"}, K::toggle}}, {F::pluginMux, {{"plugin-opts", "mux"}, K::toggle}},
      {F::pluginSkipCertVerify, {{"plugin-opts", "skip-cert-verify"}, K::toggle}},
      {F::udpOverTcp, {{"udp-over-tcp"}, K::toggle}}, {F::protocolParam, {{"protocol-param"}, K::text}},
      {F::obfsParam, {{"obfs-param"}, K::text}}, {F::obfsPassword, {{"obfs-password"}, K::secret}},
      {F::obfsSecret, {{"obfs"}, K::secret}}, {F::obfsMode, {{"obfs-opts", "mode"}, K::choice}},
      {F::obfsHost, {{"obfs-opts", "host"}, K::text}}, {F::version, {{"version"}, K::number}},
      {F::ports, {{"ports"}, K::text}}, {F::hopInterval, {{"hop-interval"}, K::text}},
      {F::congestionController, {{"congestion-controller"}, K::choice}},
      {F::udpRelayMode, {{"udp-relay-mode"}, K::choice}}, {F::reduceRtt, {{"reduce-rtt"}, K::toggle}},
      {F::ip, {{"ip"}, K::text}}, {F::ipv6, {{"ipv6"}, K::text}}, {F::allowedIps, {{"allowed-ips"}, K::list}},
      {F::dns, {{"dns"}, K::list}}, {F::remoteDnsResolve, {{"remote-dns-resolve"}, K::toggle}},
      {F::mtu, {{"mtu"}, K::number}}, {F::tfo, {{"tfo"}, K::toggle}}, {F::mptcp, {{"mptcp"}, K::toggle}},
      {F::interfaceName, {{"interface-name"}, K::text}}, {F::routingMark, {{"routing-mark"}, K::number}},
      {F::ipVersion, {{"ip-version"}, K::choice}},
  };
  return t;
}

struct TypeSpec {
  QList<ProxyField> main;
  QStringList required;
};

const QHash<QString, TypeSpec>& typeTable() {
  static const QHash<QString, TypeSpec> t{
      {"ss", {{F::cipher, F::password}, {"server", "port", "password", "cipher"}}},
      {"ssr", {{F::cipher, F::protocol, F::obfs, F::password}, {"server", "port", "password", "cipher", "obfs", "protocol"}}},
      {"socks5", {{F::username, F::password}, {"server", "port"}}},
      {"http", {{F::username, F::password}, {"server", "port"}}},
      {"vmess", {{F::cipher, F::alterId, F::uuid}, {"server", "port", "uuid", "alterId", "cipher"}}},
      {"vless", {{F::uuid}, {"server", "port", "uuid"}}},
      {"snell", {{F::psk}, {"server", "port", "psk"}}},
      {"trojan", {{F::password}, {"server", "port", "password"}}},
      {"hysteria", {{F::up, F::down, F::authStr}, {"server", "up", "down"}}},
      {"hysteria2", {{F::password}, {"server"}}},
      {"wireguard", {{F::privateKey, F::publicKey}, {"private-key"}}},
      {"tuic", {{F::uuid, F::password}, {"server", "port"}}},
      {"shadowquic", {{F::username, F::password}, {"server", "port"}}},
      {"gost-relay", {{F::username, F::password}, {"server", "port"}}},
      {"direct", {{}, {}}}, {"dns", {{}, {}}}, {"reject", {{}, {}}}, {"rematch", {{}, {}}},
      {"ssh", {{F::username, F::password}, {"server", "port", "username"}}},
      {"mieru", {{F::transport, F::username, F::password}, {"server", "transport", "username", "password"}}},
      {"anytls", {{F::password}, {"server", "port", "password"}}},
      {"sudoku", {{F::key}, {"server", "port", "key"}}},
      {"masque", {{F::privateKey, F::publicKey}, {"server", "port", "private-key", "public-key"}}},
      {"trusttunnel", {{F::username, F::password}, {"server", "port"}}},
      {"openvpn", {{F::username, F::password}, {"server", "port", "ca"}}},
      {"tailscale", {{}, {}}}, {"zerotier", {{}, {"network"}}}, {"easytier", {{}, {}}},
  };
  return t;
}

const QHash<QString, QStringList>& pluginTable() {
  static const QHash<QString, QStringList> t{
      {"obfs", {"mode", "host"}},
      {"v2ray-plugin", {"mode", "host", "path", "tls", "mux", "skip-cert-verify"}},
      {"gost-plugin", {"mode", "host", "path", "tls", "mux", "skip-cert-verify"}},
      {"kcptun", {"mode", "key", "crypt"}},
      {"shadow-tls", {"host", "password", "version", "skip-cert-verify"}},
      {"restls", {"host", "password", "version-hint", "restls-script", "skip-cert-verify"}},
      {"jls", {"host", "username", "password"}},
  };
  return t;
}

QStringList networkChoices(const QString& type) {
  if (type == QLatin1String("vmess")) return {"tcp", "ws", "http", "h2", "grpc", "mekya", "mkcp"};
  if (type == QLatin1String("vless")) return {"tcp", "ws", "http", "h2", "grpc", "xhttp"};
  if (type == QLatin1String("trojan")) return {"tcp", "ws", "grpc"};
  return {};
}

QString textOf(const Json& v) {
  if (v.is_string()) return toQ(v.get<std::string>());
  return jsonText(v);
}

const std::string* keyIn(const Json& map, const QString& key) {
  const std::string k = key.toStdString();
  auto it = map.find(k);
  if (it != map.end()) return &it.key();
  const QString lower = key.toLower();
  for (auto i = map.begin(); i != map.end(); ++i)
    if (toQ(i.key()).toLower() == lower) return &i.key();
  return nullptr;
}

bool removes(const Json& v) {
  return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()) || (v.is_object() && v.empty());
}

Json withPath(const Json& map, const QStringList& path, const Json& value) {
  if (path.isEmpty()) throw StateError(QStringLiteral("An empty key path cannot be written"));
  Json copy = map.is_object() ? map : Json::object();
  const std::string* matched = keyIn(copy, path[0]);
  const std::string key = matched ? *matched : path[0].toStdString();
  Json toWrite = value;
  if (path.size() > 1) {
    auto it = copy.find(key);
    const Json inner = (it != copy.end() && it->is_object()) ? *it : Json::object();
    toWrite = withPath(inner, path.mid(1), value);
  }
  if (removes(toWrite)) copy.erase(key);
  else copy[key] = toWrite;
  return copy;
}

const QStringList kNoTfo{"dns", "reject", "rematch", "hysteria", "hysteria2", "tuic", "wireguard", "shadowquic",
                         "masque", "tailscale", "zerotier", "easytier"};
const QStringList kNoDial{"dns", "reject", "rematch"};
}  // namespace

namespace ProxyFieldExt {
const QStringList& path(ProxyField f) { return fieldTable().find(f)->path; }
ProxyFieldKind kind(ProxyField f) { return fieldTable().find(f)->kind; }
}  // namespace ProxyFieldExt

namespace proxy_codec {
OrderedSet<ProxyField> readEmptyOptions(const Json& j) {
  if (!j.is_array()) throwJsonKind("a list", j);
  OrderedSet<ProxyField> out;
  for (const auto& e : j)
    if (e.is_string())
      if (auto f = enumTryName<ProxyField>(toQ(e.get<std::string>()))) out.insert(*f);
  return out;
}
Json writeEmptyOptions(const OrderedSet<ProxyField>& s) {
  Json out = Json::array();
  for (auto f : s) out.push_back(enumName(f).toStdString());
  return out;
}
Json readDefinition(const Json& j) {
  if (!j.is_object()) throwJsonKind("a map", j);
  return j;
}
}  // namespace proxy_codec

const QStringList& customProxyTypes() {
  static const QStringList types{"ss", "ssr", "socks5", "http", "vmess", "vless", "snell", "trojan", "hysteria",
                                 "hysteria2", "wireguard", "tuic", "shadowquic", "gost-relay", "direct", "dns",
                                 "reject", "rematch", "ssh", "mieru", "anytls", "sudoku", "masque", "trusttunnel",
                                 "openvpn", "tailscale", "zerotier", "easytier"};
  return types;
}

CustomProxy CustomProxy::fromDefinition(const Json& definition, std::optional<int64_t> id) {
  CustomProxy p;
  p.id = id ? *id : snowflake().id();
  p.definition = definition.is_object() ? definition : Json::object();
  return p;
}

QString CustomProxy::name() const {
  auto it = definition.find("name");
  return it == definition.end() || it->is_null() ? QString() : textOf(*it);
}
QString CustomProxy::type() const {
  auto it = definition.find("type");
  return it == definition.end() || it->is_null() ? QString() : textOf(*it);
}
std::optional<QString> CustomProxy::server() const {
  auto it = definition.find("server");
  if (it == definition.end() || it->is_null()) return std::nullopt;
  return textOf(*it);
}
std::optional<int64_t> CustomProxy::port() const {
  auto it = definition.find("port");
  if (it == definition.end() || it->is_null()) return std::nullopt;
  if (it->is_number_integer() || it->is_number_unsigned()) return it->get<int64_t>();
  if (!it->is_string()) return std::nullopt;
  bool ok = false;
  const qlonglong v = toQ(it->get<std::string>()).toLongLong(&ok, 10);
  return ok ? std::optional<int64_t>(v) : std::nullopt;
}
QStringList CustomProxy::searchFields() const {
  QStringList out{name(), type()};
  if (auto s = server()) out << *s;
  return out;
}

QList<ProxyField> CustomProxy::fields() const {
  auto it = typeTable().find(type());
  return it == typeTable().end() ? QList<ProxyField>{} : it->main;
}
QStringList CustomProxy::requiredKeys() const {
  auto it = typeTable().find(type());
  return it == typeTable().end() ? QStringList{} : it->required;
}
QList<ProxyField> CustomProxy::accountKeys() const {
  static const QList<ProxyField> account{F::username, F::password, F::uuid, F::psk, F::key, F::privateKey, F::authStr};
  QList<ProxyField> out;
  for (auto f : fields())
    if (account.contains(f)) out << f;
  return out;
}

QStringList CustomProxy::choicesOf(ProxyField field) const {
  const QString t = type();
  switch (field) {
    case F::cipher:
      if (t == QLatin1String("ss"))
        return {"aes-128-gcm", "aes-192-gcm", "aes-256-gcm", "chacha20-ietf-poly1305", "xchacha20-ietf-poly1305",
                "2022-blake3-aes-128-gcm", "2022-blake3-aes-256-gcm", "2022-blake3-chacha20-poly1305", "aes-128-ctr",
                "aes-192-ctr", "aes-256-ctr", "aes-128-cfb", "aes-192-cfb", "aes-256-cfb", "rc4-md5", "chacha20-ietf",
                "xchacha20", "chacha20", "none"};
      if (t == QLatin1String("ssr"))
        return {"aes-128-ctr", "aes-192-ctr", "aes-256-ctr", "aes-128-cfb", "aes-192-cfb", "aes-256-cfb", "rc4-md5",
                "chacha20-ietf", "xchacha20", "chacha20", "none"};
      if (t == QLatin1String("vmess")) return {"auto", "aes-128-gcm", "chacha20-poly1305", "aes-128-cfb", "none", "zero"};
      return {};
    case F::protocol:
      if (t == QLatin1String("ssr"))
        return {"origin", "auth_sha1_v4", "auth_aes128_md5", "auth_aes128_sha1", "auth_chain_a", "auth_chain_b"};
      if (t == QLatin1String("hysteria")) return {"udp", "wechat-video", "faketcp"};
      return {};
    case F::obfs:
      if (t == QLatin1String("ssr"))
        return {"plain", "http_simple", "http_post", "random_head", "tls1.2_ticket_auth", "tls1.2_ticket_fastauth"};
      if (t == QLatin1String("hysteria2")) return {"salamander", "gecko"};
      return {};
    case F::transport: return {"TCP", "UDP"};
    case F::network: return networkChoices(t);
    case F::flow: return {"xtls-rprx-vision"};
    case F::mkcpHeader: return {"none", "srtp", "utp", "wechat-video", "dtls", "wireguard"};
    case F::clientFingerprint:
      return {"chrome", "firefox", "safari", "ios", "android", "edge", "360", "qq", "random", "chrome120",
              "firefox120", "safari16", "none"};
    case F::plugin: return {"obfs", "v2ray-plugin", "gost-plugin", "shadow-tls", "restls", "jls", "kcptun"};
    case F::pluginVersionHint: return {"tls13", "tls12"};
    case F::pluginCrypt:
      return {"aes", "aes-128", "aes-192", "aes-128-gcm", "salsa20", "blowfish", "twofish", "cast5", "3des", "tea",
              "xtea", "xor", "none", "null"};
    case F::obfsMode: return {"http", "tls", "shadow-tls", "restls", "jls"};
    case F::congestionController: return {"cubic", "new_reno", "bbr", "bbr_meta_v1", "bbr_meta_v2"};
    case F::udpRelayMode: return {"native", "quic"};
    case F::ipVersion: return {"dual", "ipv4", "ipv6", "ipv4-prefer", "ipv6-prefer"};
    default: return {};
  }
}

QStringList CustomProxy::ownedKeysOf(ProxyField field) {
  const QStringList& p = ProxyFieldExt::path(field);
  QStringList out;
  for (auto f : enumValues<ProxyField>()) {
    const QStringList& q = ProxyFieldExt::path(f);
    if (q.size() == p.size() + 1 && q.mid(0, p.size()) == p) out << q.last();
  }
  return out;
}

namespace {
std::optional<Json> valueAt(const Json& definition, const QStringList& path) {
  const Json* cur = &definition;
  for (const auto& k : path) {
    if (!cur->is_object()) return std::nullopt;
    const std::string* m = keyIn(*cur, k);
    if (!m) return std::nullopt;
    cur = &cur->at(*m);
  }
  if (cur->is_null()) return std::nullopt;
  return *cur;
}
}  // namespace

std::optional<Json> CustomProxy::valueOf(ProxyField field) const { return valueAt(definition, ProxyFieldExt::path(field)); }

QStringList CustomProxy::stringsOf(const QStringList& path) const {
  auto v = valueAt(definition, path);
  if (!v) return {};
  if (v->is_array()) {
    QStringList out;
    for (const auto& e : *v) out << textOf(e);
    return out;
  }
  if (v->is_string() && !v->get_ref<const std::string&>().empty()) return {textOf(*v)};
  return {};
}

OrderedMap<QString, QString> CustomProxy::stringMapOf(ProxyField field) const {
  OrderedMap<QString, QString> out;
  QStringList owned;
  for (const auto& k : ownedKeysOf(field)) owned << k.toLower();
  auto v = valueOf(field);
  if (!v || !v->is_object()) return out;
  for (auto it = v->begin(); it != v->end(); ++it) {
    if (it.value().is_null() || owned.contains(toQ(it.key()).toLower())) continue;
    QString text;
    if (it.value().is_array()) {
      QStringList items;
      for (const auto& e : it.value()) items << textOf(e);
      text = items.join(QStringLiteral(", "));
    } else {
      text = textOf(it.value());
    }
    out.insert(toQ(it.key()), text);
  }
  return out;
}

CustomProxy CustomProxy::withValueAt(const QStringList& path, const Json& value) const {
  CustomProxy p = *this;
  p.definition = withPath(definition, path, value);
  return p;
}

namespace {
bool offers(const CustomProxy& p, ProxyField f) {
  const QString t = p.type();
  auto is = [&](std::initializer_list<const char*> types) {
    for (const char* x : types)
      if (t == QLatin1String(x)) return true;
    return false;
  };
  auto usesNetwork = [&](const char* n) {
    auto v = p.valueOf(F::network);
    return v && v->is_string() && v->get<std::string>() == n && networkChoices(t).contains(QLatin1String(n));
  };
  auto pluginReads = [&](ProxyField field) {
    if (t != QLatin1String("ss")) return false;
    auto v = p.valueOf(F::plugin);
    if (!v || !v->is_string()) return false;
    auto it = pluginTable().find(toQ(v->get<std::string>()));
    return it != pluginTable().end() && it->contains(ProxyFieldExt::path(field).last());
  };
  switch (f) {
    case F::privateKey: case F::privateKeyPassphrase: return is({"ssh"});
    case F::preSharedKey: return is({"wireguard"});
    case F::protocol: return is({"hysteria"});
    case F::obfs: case F::up: case F::down: return is({"hysteria2"});
    case F::network: return !networkChoices(t).isEmpty();
    case F::flow: return is({"vless"});
    case F::wsPath: case F::wsHost: case F::wsHeaders: case F::wsMaxEarlyData: case F::wsEarlyDataHeaderName:
    case F::wsHttpUpgrade: return usesNetwork("ws");
    case F::wsHttpUpgradeFastOpen: {
      if (!usesNetwork("ws")) return false;
      auto v = valueAt(p.definition, {"ws-opts", "v2ray-http-upgrade"});
      return v && v->is_boolean() && v->get<bool>();
    }
    case F::httpMethod: case F::httpPath: case F::httpHost: case F::httpHeaders: return usesNetwork("http");
    case F::h2Host: case F::h2Path: return usesNetwork("h2");
    case F::grpcServiceName: return usesNetwork("grpc");
    case F::xhttpPath: case F::xhttpHost: return usesNetwork("xhttp");
    case F::mkcpSeed: case F::mkcpHeader: return usesNetwork("mkcp");
    case F::mekyaUrl: return usesNetwork("mekya");
    case F::headers: return is({"http"});
    case F::tls: return is({"socks5", "http", "vmess", "vless", "gost-relay"});
    case F::sni:
      return is({"http", "trojan", "hysteria", "hysteria2", "tuic", "shadowquic", "gost-relay", "anytls", "masque",
                 "trusttunnel"});
    case F::servername: return is({"vmess", "vless"});
    case F::alpn:
      return is({"vmess", "vless", "trojan", "hysteria", "hysteria2", "tuic", "shadowquic", "anytls", "trusttunnel"});
    case F::skipCertVerify:
      return is({"socks5", "http", "vmess", "vless", "trojan", "hysteria", "hysteria2", "tuic", "gost-relay", "anytls",
                 "masque", "trusttunnel"});
    case F::clientFingerprint: return is({"ss", "vmess", "vless", "snell", "trojan", "gost-relay", "anytls", "trusttunnel"});
    case F::realityPublicKey: case F::realityShortId: return is({"vmess", "vless", "trojan"});
    case F::plugin: case F::udpOverTcp: return is({"ss"});
    case F::pluginMode: case F::pluginHost: case F::pluginPath: case F::pluginUsername: case F::pluginPassword:
    case F::pluginVersion: case F::pluginVersionHint: case F::pluginRestlsScript: case F::pluginKey:
    case F::pluginCrypt: case F::pluginTls: case F::pluginMux: case F::pluginSkipCertVerify: return pluginReads(f);
    case F::protocolParam: case F::obfsParam: return is({"ssr"});
    case F::obfsPassword: return is({"hysteria2"}) && p.valueOf(F::obfs).has_value();
    case F::obfsSecret: return is({"hysteria"});
    case F::obfsMode: case F::obfsHost: case F::version: return is({"snell"});
    case F::ports: case F::hopInterval: return is({"hysteria", "hysteria2"});
    case F::congestionController: return is({"tuic", "shadowquic", "masque", "trusttunnel"});
    case F::udpRelayMode: case F::reduceRtt: return is({"tuic"});
    case F::ip: case F::ipv6: case F::dns: case F::remoteDnsResolve: case F::mtu: return is({"wireguard", "masque"});
    case F::allowedIps: return is({"wireguard"});
    case F::tfo: case F::mptcp: return !kNoTfo.contains(t);
    case F::interfaceName: case F::routingMark: case F::ipVersion: return !kNoDial.contains(t);
    default: return false;
  }
}
}  // namespace

QList<ProxyField> CustomProxy::options() const {
  const QList<ProxyField> main = fields();
  QList<ProxyField> out;
  for (auto f : enumValues<ProxyField>())
    if (!main.contains(f) && offers(*this, f)) out << f;
  return out;
}

CustomProxy CustomProxy::withField(ProxyField field, const Json& value) const {
  const QList<ProxyField> before = options();
  CustomProxy p = withValueAt(ProxyFieldExt::path(field), value);
  const QList<ProxyField> after = p.options();
  for (auto f : before)
    if (!after.contains(f)) p = p.withValueAt(ProxyFieldExt::path(f), nullptr);
  return p;
}

CustomProxy CustomProxy::withEntries(ProxyField field, const OrderedMap<QString, QString>& entries) const {
  auto v = valueOf(field);
  const Json old = v && v->is_object() ? *v : Json::object();
  const OrderedMap<QString, QString> shown = stringMapOf(field);
  QStringList owned;
  for (const auto& k : ownedKeysOf(field)) owned << k.toLower();
  Json next = Json::object();
  for (auto it = old.begin(); it != old.end(); ++it)
    if (owned.contains(toQ(it.key()).toLower())) next[it.key()] = it.value();
  for (const auto& [k, text] : entries) {
    const QString* same = shown.find(k);
    if (same && *same == text && old.contains(k.toStdString())) {
      next[k.toStdString()] = old.at(k.toStdString());
    } else if (field == F::httpHeaders) {
      next[k.toStdString()] = Json::array({text.toStdString()});
    } else {
      next[k.toStdString()] = text.toStdString();
    }
  }
  return withField(field, next);
}

CustomProxy CustomProxy::withType(const QString& newType) const {
  if (newType == type()) return *this;
  const CustomProxy old = *this;
  CustomProxy p = withValue(QStringLiteral("type"), newType.toStdString());
  for (auto f : enumValues<ProxyField>()) {
    auto v = p.valueOf(f);
    if (!v) continue;
    const bool known = p.fields().contains(f) || p.options().contains(f);
    const QStringList before = old.choicesOf(f);
    const QStringList now = p.choicesOf(f);
    const bool badChoice = before != now && !now.contains(textOf(*v));
    if (!known || badChoice) p = p.withField(f, nullptr);
  }
  auto fill = [&](ProxyField f, const Json& value) {
    if (!p.valueOf(f)) p = p.withField(f, value);
  };
  if (newType == QLatin1String("vmess")) {
    fill(F::cipher, "auto");
    fill(F::alterId, 0);
  } else if (newType == QLatin1String("mieru")) {
    fill(F::transport, "TCP");
  }
  return p;
}

}  // namespace ks
