// The stand-in's share-link codecs and proxy checks: real-world link forms of every scheme read to
// the expected definitions and back, malformed links read to nothing with a reason that never
// quotes the link, and the same over the real pipe through the controller.
#include "tests/support/core_home.h"
#include "tests/tools/core_standin/standin_process.h"
#include "tests/verdane/core/test_support.h"
#include "tools/core_standin/proxy_validate.h"
#include "tools/core_standin/share_links.h"
#include "verdane/core/controller.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

using ks::Json;

namespace {

enum Alphabet { std64, url64, url64Bare };
QString b64(const QString& text, Alphabet a = std64) {
  const QByteArray bytes = text.toUtf8();
  if (a == std64) return QString::fromLatin1(bytes.toBase64());
  auto options = QByteArray::Base64UrlEncoding;
  return QString::fromLatin1(bytes.toBase64(a == url64Bare ? options | QByteArray::OmitTrailingEquals : options));
}

// Key order is not part of a definition's meaning.
nlohmann::json unordered(const Json& j) { return nlohmann::json::parse(j.dump()); }

const char* kUuid = "b831381d-6324-4d53-ad4f-8cda48b30811";

struct Readable {
  const char* what;
  QString link;
  Json expected;  // one definition, or an array of them
};

std::vector<Readable> readableLinks() {
  const QString uuid = QString::fromLatin1(kUuid);
  const Json vmessWs = {{"v", "2"},        {"ps", "🇺🇸 US ws"}, {"add", "us.example.com"},  {"port", "443"},
                        {"id", kUuid},     {"aid", "0"},       {"scy", "auto"},            {"net", "ws"},
                        {"type", "none"},  {"host", "cdn.example.com"}, {"path", "/ray?ed=2048"}, {"tls", "tls"},
                        {"sni", "us.example.com"}, {"alpn", "h2,http/1.1"}, {"fp", "chrome"}};
  const Json vmessWsDefinition = {{"name", "🇺🇸 US ws"},
                                  {"type", "vmess"},
                                  {"server", "us.example.com"},
                                  {"port", 443},
                                  {"uuid", kUuid},
                                  {"alterId", 0},
                                  {"cipher", "auto"},
                                  {"tls", true},
                                  {"servername", "us.example.com"},
                                  {"alpn", {"h2", "http/1.1"}},
                                  {"client-fingerprint", "chrome"},
                                  {"network", "ws"},
                                  {"ws-opts", {{"path", "/ray?ed=2048"}, {"headers", {{"Host", "cdn.example.com"}}}}}};
  const QString vmessGrpc = QString::fromUtf8(
      Json{{"ps", "grpc"}, {"add", "2001:db8::2"}, {"port", 8443}, {"id", kUuid}, {"aid", 2}, {"net", "grpc"}, {"path", "svc"}, {"tls", ""}}
          .dump()
          .c_str());
  const QString ssr = QStringLiteral("1.2.3.4:8989:auth_aes128_md5:aes-256-cfb:tls1.2_ticket_auth:") + b64("s3cr:et", url64Bare) +
                      QStringLiteral("/?obfsparam=") + b64("cdn.example.com", url64Bare) + QStringLiteral("&protoparam=") +
                      b64("32:abc", url64Bare) + QStringLiteral("&remarks=") + b64("日本 01", url64Bare) + QStringLiteral("&group=") +
                      b64("g", url64Bare);
  const QString bundled = QStringLiteral("ss://") + b64("aes-128-gcm:one", url64Bare) + QStringLiteral("@a.example.com:1#A\n\r\n") +
                          QStringLiteral("trojan://two@b.example.com:2#B\n");
  return {
      {"ss, base64 user info without padding", "ss://" + b64("aes-256-gcm:password", url64Bare) + "@1.2.3.4:8388#HK%2001",
       {{"name", "HK 01"}, {"type", "ss"}, {"server", "1.2.3.4"}, {"port", 8388}, {"cipher", "aes-256-gcm"}, {"password", "password"}}},
      {"ss, padded standard base64 user info", "ss://" + b64("aes-128-gcm:pa+ss/wo") + "@example.com:443",
       {{"name", ""}, {"type", "ss"}, {"server", "example.com"}, {"port", 443}, {"cipher", "aes-128-gcm"}, {"password", "pa+ss/wo"}}},
      {"ss 2022, escaped password, IPv6, emoji name",
       "ss://2022-blake3-aes-128-gcm:YctPZ6U7xPPcU%2Bgp3u%2B0tx%2FtRizJN9K8y%2BuKlW2qjlI%3D@[2001:db8::1]:443"
       "#%F0%9F%87%AD%F0%9F%87%B0%20Hong%20Kong",
       {{"name", "🇭🇰 Hong Kong"},
        {"type", "ss"},
        {"server", "2001:db8::1"},
        {"port", 443},
        {"cipher", "2022-blake3-aes-128-gcm"},
        {"password", "YctPZ6U7xPPcU+gp3u+0tx/tRizJN9K8y+uKlW2qjlI="}}},
      {"ss, the whole link in base64", "ss://" + b64("chacha20-ietf-poly1305:p@ss:w0rd@example.com:443") + "#legacy",
       {{"name", "legacy"}, {"type", "ss"}, {"server", "example.com"}, {"port", 443}, {"cipher", "chacha20-ietf-poly1305"}, {"password", "p@ss:w0rd"}}},
      {"ss, obfs plugin", "ss://" + b64("aes-128-gcm:test", url64Bare) + "@example.com:8388/?plugin=obfs-local%3Bobfs%3Dhttp%3Bobfs-host%3Dwww.bing.com#obfs",
       {{"name", "obfs"}, {"type", "ss"}, {"server", "example.com"}, {"port", 8388}, {"cipher", "aes-128-gcm"}, {"password", "test"},
        {"plugin", "obfs"}, {"plugin-opts", {{"mode", "http"}, {"host", "www.bing.com"}}}}},
      {"ss, v2ray plugin with tls",
       "ss://" + b64("aes-256-gcm:pw", url64) + "@example.com:443?plugin=v2ray-plugin%3Bmode%3Dwebsocket%3Bhost%3Dcdn.example.com%3Bpath%3D%2Fws%3Btls#v2",
       {{"name", "v2"}, {"type", "ss"}, {"server", "example.com"}, {"port", 443}, {"cipher", "aes-256-gcm"}, {"password", "pw"},
        {"plugin", "v2ray-plugin"}, {"plugin-opts", {{"mode", "websocket"}, {"host", "cdn.example.com"}, {"path", "/ws"}, {"tls", true}}}}},
      {"ssr, base64 throughout", "ssr://" + b64(ssr, url64Bare),
       {{"name", "日本 01"}, {"type", "ssr"}, {"server", "1.2.3.4"}, {"port", 8989}, {"cipher", "aes-256-cfb"}, {"password", "s3cr:et"},
        {"obfs", "tls1.2_ticket_auth"}, {"protocol", "auth_aes128_md5"}, {"obfs-param", "cdn.example.com"}, {"protocol-param", "32:abc"}}},
      {"vmess, JSON in padded standard base64", "vmess://" + b64(QString::fromUtf8(vmessWs.dump().c_str())), vmessWsDefinition},
      {"vmess, JSON in bare url base64", "vmess://" + b64(QString::fromUtf8(vmessWs.dump().c_str()), url64Bare), vmessWsDefinition},
      {"vmess, numbers as numbers, grpc, IPv6", "vmess://" + b64(vmessGrpc),
       {{"name", "grpc"}, {"type", "vmess"}, {"server", "2001:db8::2"}, {"port", 8443}, {"uuid", kUuid}, {"alterId", 2}, {"cipher", "auto"},
        {"network", "grpc"}, {"grpc-opts", {{"grpc-service-name", "svc"}}}}},
      {"vless, reality query",
       "vless://" + uuid + "@example.com:443?encryption=none&flow=xtls-rprx-vision&security=reality&sni=www.microsoft.com&fp=chrome"
                           "&pbk=SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc&sid=6ba85179e30d4fc2&type=tcp&headerType=none#Reality%20%E2%9C%A8",
       {{"name", "Reality ✨"}, {"type", "vless"}, {"server", "example.com"}, {"port", 443}, {"uuid", kUuid}, {"flow", "xtls-rprx-vision"},
        {"tls", true}, {"servername", "www.microsoft.com"}, {"client-fingerprint", "chrome"},
        {"reality-opts", {{"public-key", "SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc"}, {"short-id", "6ba85179e30d4fc2"}}}}},
      {"vless, websocket transport, bracketed IPv6",
       "vless://" + uuid + "@[2606:4700::1111]:443?encryption=none&security=tls&sni=a.example.com&type=ws&host=a.example.com&path=%2Fpath%3Fed%3D2048#ws",
       {{"name", "ws"}, {"type", "vless"}, {"server", "2606:4700::1111"}, {"port", 443}, {"uuid", kUuid}, {"tls", true}, {"servername", "a.example.com"},
        {"network", "ws"}, {"ws-opts", {{"path", "/path?ed=2048"}, {"headers", {{"Host", "a.example.com"}}}}}}},
      {"trojan, grpc, escaped password", "trojan://p%40ss%23w@example.com:443?security=tls&sni=example.com&type=grpc&serviceName=gun&allowInsecure=1#trojan",
       {{"name", "trojan"}, {"type", "trojan"}, {"server", "example.com"}, {"port", 443}, {"password", "p@ss#w"}, {"sni", "example.com"},
        {"skip-cert-verify", true}, {"network", "grpc"}, {"grpc-opts", {{"grpc-service-name", "gun"}}}}},
      {"hysteria", "hysteria://example.com:443?protocol=udp&auth=secret&peer=example.com&insecure=1&upmbps=100&downmbps=500&alpn=h3&obfsParam=obfskey#hy1",
       {{"name", "hy1"}, {"type", "hysteria"}, {"server", "example.com"}, {"port", 443}, {"up", "100"}, {"down", "500"}, {"auth-str", "secret"},
        {"protocol", "udp"}, {"sni", "example.com"}, {"alpn", {"h3"}}, {"skip-cert-verify", true}, {"obfs", "obfskey"}}},
      {"hysteria2, port list in the authority", "hysteria2://letmein@example.com:443,20000-30000/?sni=example.com&obfs=salamander&obfs-password=gawr&insecure=1#hy2",
       {{"name", "hy2"}, {"type", "hysteria2"}, {"server", "example.com"}, {"port", 443}, {"ports", "443,20000-30000"}, {"password", "letmein"},
        {"obfs", "salamander"}, {"obfs-password", "gawr"}, {"sni", "example.com"}, {"skip-cert-verify", true}}},
      {"hy2, hop ports in the query", "HY2://pw@1.2.3.4:8443?mport=1000-2000&sni=x.example#x",
       {{"name", "x"}, {"type", "hysteria2"}, {"server", "1.2.3.4"}, {"port", 8443}, {"password", "pw"}, {"ports", "1000-2000"}, {"sni", "x.example"}}},
      {"hysteria2+realm", "hysteria2+realm://pw@realm.example:443/?sni=realm.example#r",
       {{"name", "r"}, {"type", "hysteria2"}, {"server", "realm.example"}, {"port", 443}, {"password", "pw"}, {"sni", "realm.example"}}},
      {"tuic", "tuic://" + uuid + ":pass@example.com:443?congestion_control=bbr&alpn=h3&sni=example.com&udp_relay_mode=native&allow_insecure=1#tuic",
       {{"name", "tuic"}, {"type", "tuic"}, {"server", "example.com"}, {"port", 443}, {"uuid", kUuid}, {"password", "pass"},
        {"congestion-controller", "bbr"}, {"udp-relay-mode", "native"}, {"alpn", {"h3"}}, {"sni", "example.com"}, {"skip-cert-verify", true}}},
      {"socks, base64 user info", "socks://" + b64("user:pass") + "@127.0.0.1:1080#local",
       {{"name", "local"}, {"type", "socks5"}, {"server", "127.0.0.1"}, {"port", 1080}, {"username", "user"}, {"password", "pass"}}},
      {"socks5h, escaped user info", "socks5h://u%3Ax:p%25@host.example:1080",
       {{"name", ""}, {"type", "socks5"}, {"server", "host.example"}, {"port", 1080}, {"username", "u:x"}, {"password", "p%"}}},
      {"anytls", "anytls://pw@example.com:443/?sni=example.com&insecure=1#any",
       {{"name", "any"}, {"type", "anytls"}, {"server", "example.com"}, {"port", 443}, {"password", "pw"}, {"sni", "example.com"}, {"skip-cert-verify", true}}},
      {"mierus, a list of ports",
       "mierus://user:pass@1.2.3.4?handshake-mode=HANDSHAKE_NO_WAIT&mtu=1400&multiplexing=MULTIPLEXING_HIGH&port=6666&port=9998-9999&profile=default"
       "&protocol=TCP&protocol=UDP",
       Json::array({{{"name", "default"}, {"type", "mieru"}, {"server", "1.2.3.4"}, {"port", 6666}, {"transport", "TCP"}, {"username", "user"},
                     {"password", "pass"}, {"multiplexing", "MULTIPLEXING_HIGH"}},
                    {{"name", "default"}, {"type", "mieru"}, {"server", "1.2.3.4"}, {"port-range", "9998-9999"}, {"transport", "UDP"},
                     {"username", "user"}, {"password", "pass"}, {"multiplexing", "MULTIPLEXING_HIGH"}}})},
      {"a pasted subscription: links in base64", b64(bundled),
       Json::array({{{"name", "A"}, {"type", "ss"}, {"server", "a.example.com"}, {"port", 1}, {"cipher", "aes-128-gcm"}, {"password", "one"}},
                    {{"name", "B"}, {"type", "trojan"}, {"server", "b.example.com"}, {"port", 2}, {"password", "two"}}})},
  };
}

}  // namespace

TEST(StandinShareLinks, ReadableFormsDecodeAndRoundTrip) {
  for (const Readable& c : readableLinks()) {
    SCOPED_TRACE(c.what);
    const standin::LinkRead read = standin::readShareLink(c.link);
    EXPECT_TRUE(read.reason.isEmpty()) << read.reason.toStdString();
    const Json expected = c.expected.is_array() ? c.expected : Json::array({c.expected});
    Json got = Json::array();
    for (const Json& p : read.proxies) got.push_back(p);
    EXPECT_EQ(unordered(got), unordered(expected)) << got.dump(1);
    // Each definition's own link reads back to the same definition.
    for (const Json& d : read.proxies) {
      const QString link = standin::shareLinkOf(d);
      ASSERT_FALSE(link.isEmpty());
      const standin::LinkRead again = standin::readShareLink(link);
      ASSERT_EQ(again.proxies.size(), 1) << link.toStdString() << " " << again.reason.toStdString();
      EXPECT_EQ(unordered(again.proxies[0]), unordered(d)) << link.toStdString();
    }
  }
}

TEST(StandinShareLinks, MalformedFormsGiveNothingAndAReasonWithoutTheLink) {
  const QString uuid = QString::fromLatin1(kUuid);
  const QString secret = QStringLiteral("Sup3rSecret");
  struct Bad {
    const char* what;
    QString link;
    const char* reason;
  };
  const std::vector<Bad> cases{
      {"no host", "vless://" + uuid + "@:443#" + secret, "no host"},
      {"no port", "trojan://" + secret + "@example.com#x", "no port"},
      {"port 0", "trojan://" + secret + "@example.com:0", "port out of range"},
      {"port over 65535", "trojan://" + secret + "@example.com:65536", "port out of range"},
      {"port not a number", "trojan://" + secret + "@example.com:44x", "port is not a number"},
      {"port list falling", "hysteria2://" + secret + "@example.com:443,3000-2000/", "port range falls"},
      {"broken base64", "vmess://" + secret + "!!", "not base64"},
      {"broken JSON", "vmess://" + b64("{\"add\": \"" + secret), "not JSON"},
      {"JSON not an object", "vmess://" + b64("[1,2]"), "not an object"},
      {"ss user info neither base64 nor a pair", "ss://" + secret + "*@example.com:1", "not base64"},
      {"ssr with too few fields", "ssr://" + b64("1.2.3.4:80:origin:" + secret, url64Bare), "too few fields"},
      {"bad escape", "trojan://" + secret + "@example.com:443#%zz", "bad escape"},
      {"cut escape", "trojan://" + secret + "@example.com:443#100%", "bad escape"},
      {"escape that is not UTF-8", "trojan://" + secret + "@example.com:443#%E0%A4", "not UTF-8"},
      {"escaped NUL in a name", "trojan://" + secret + "@example.com:443#a%00b", "control character"},
      {"NUL in the line", "trojan://" + secret + QChar(0) + "@example.com:443", "NUL"},
      {"unknown scheme", "wireguard://" + secret + "@example.com:51820", "unknown scheme"},
      {"http is no share link", "https://example.com/" + secret, "unknown scheme"},
      {"nothing after the scheme", "ss://", "nothing after the scheme"},
      {"unclosed IPv6", "trojan://" + secret + "@[2001:db8::1:443", "unclosed IPv6"},
      {"bracketed text that is no IPv6", "trojan://" + secret + "@[example.com]:443", "bad IPv6"},
      {"over 64 KiB", "trojan://" + QString(70'000, u'a') + secret + "@example.com:443", "longer than 64 KiB"},
      {"plain text", "hello " + secret, "not base64"},
      {"mieru without port", "mierus://user:" + secret + "@1.2.3.4?profile=x", "no port"},
      {"mieru with an unknown transport", "mierus://user:" + secret + "@1.2.3.4?port=1&protocol=QUIC", "unknown transport"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.what);
    const standin::LinkRead read = standin::readShareLink(c.link);
    EXPECT_TRUE(read.proxies.isEmpty());
    EXPECT_TRUE(read.reason.contains(QLatin1String(c.reason))) << read.reason.toStdString();
    EXPECT_FALSE(read.reason.contains(secret)) << read.reason.toStdString();
  }
  // A line of exactly the limit is read; the limit counts bytes.
  const QString prefix = QStringLiteral("trojan://"), suffix = QStringLiteral("@example.com:443");
  const QString atLimit = prefix + QString(standin::kMaxLinkBytes - prefix.size() - suffix.size(), u'p') + suffix;
  EXPECT_EQ(standin::readShareLink(atLimit).proxies.size(), 1);
  EXPECT_TRUE(standin::readShareLink(atLimit.left(prefix.size()) + u'é' + atLimit.mid(prefix.size() + 1)).proxies.isEmpty());
}

TEST(StandinShareLinks, TypesWithoutALinkFormEncodeEmpty) {
  const Json cases = Json::array({{{"name", "w"}, {"type", "wireguard"}, {"server", "1.2.3.4"}, {"port", 51820}, {"private-key", "k"}},
                                  {{"name", "h"}, {"type", "http"}, {"server", "1.2.3.4"}, {"port", 80}},
                                  {{"name", "no server"}, {"type", "trojan"}, {"port", 443}, {"password", "p"}},
                                  {{"name", "no port"}, {"type", "trojan"}, {"server", "a"}, {"password", "p"}},
                                  "not a mapping"});
  const Json links = standin::encodeShareLinks({{"proxies", cases}});
  EXPECT_EQ(links, Json::array({"", "", "", "", ""}));
  EXPECT_THROW(standin::encodeShareLinks({{"proxies", "x"}}), ks::AppException);
  EXPECT_THROW(standin::decodeShareLinks({{"lines", 3}}), ks::AppException);
}

TEST(StandinProxyValidate, RefusesWhatTheCoreCannotRun) {
  struct Case {
    const char* what;
    Json definition;
    const char* message;  // "" when accepted
  };
  const Json trojan = {{"name", "t"}, {"type", "trojan"}, {"server", "example.com"}, {"port", 443}, {"password", "p"}};
  auto with = [](Json d, const char* key, Json v) {
    d[key] = std::move(v);
    return d;
  };
  auto without = [](Json d, const char* key) {
    d.erase(key);
    return d;
  };
  const Json vless = {{"name", "v"}, {"type", "vless"}, {"server", "example.com"}, {"port", 443}, {"uuid", kUuid}};
  const std::vector<Case> cases{
      {"a complete trojan", trojan, ""},
      {"port as digits", with(trojan, "port", "8443"), ""},
      {"not a mapping", "x", "not a mapping"},
      {"no type", without(trojan, "type"), "missing \"type\""},
      {"unknown type", with(trojan, "type", "warp"), "unsupported proxy type \"warp\""},
      {"no name", without(trojan, "name"), "missing \"name\""},
      {"a required key missing", without(trojan, "password"), "missing \"password\""},
      {"a required key empty", with(trojan, "server", ""), "missing \"server\""},
      {"port 0", with(trojan, "port", 0), "between 1 and 65535"},
      {"port 65536", with(trojan, "port", 65536), "between 1 and 65535"},
      {"port as a word", with(trojan, "port", "https"), "between 1 and 65535"},
      {"hop ports", with(with(trojan, "type", "hysteria2"), "ports", "443,8000-9000"), ""},
      {"hop ports falling", with(with(trojan, "type", "hysteria2"), "ports", "9000-8000"), "\"ports\" must be ports"},
      {"a UUID", vless, ""},
      {"an id that is no UUID", with(vless, "uuid", "not-a-uuid"), "\"uuid\" is not a UUID"},
      {"a choice among the type's", with(with(vless, "network", "ws"), "client-fingerprint", "chrome"), ""},
      {"a choice outside the type's", with(vless, "network", "mekya"), "\"network\" does not allow \"mekya\""},
      {"a toggle that is text", with(vless, "tls", "yes"), "\"tls\" must be true or false"},
      {"a number that is text",
       {{"name", "m"}, {"type", "vmess"}, {"server", "a"}, {"port", 1}, {"uuid", kUuid}, {"alterId", "x"}, {"cipher", "auto"}},
       "\"alterId\" must be a whole number"},
      {"udp that is text", with(trojan, "udp", "on"), "\"udp\" must be true or false"},
  };
  Json all = Json::array();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString problem = standin::proxyProblem(c.definition);
    if (*c.message == 0) EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    else EXPECT_TRUE(problem.contains(QLatin1String(c.message))) << problem.toStdString();
    EXPECT_FALSE(problem.contains(QLatin1String(kUuid)));
    all.push_back(c.definition);
  }
  // The wire form names only the refused ones, by index.
  const Json verdict = standin::validateProxies({{"proxies", all}});
  ASSERT_TRUE(verdict.is_array());
  for (const Json& entry : verdict) EXPECT_NE(*cases[entry["index"].get<size_t>()].message, 0);
}

TEST(StandinShareLinks, OverThePipe) {
  kstest::app();
  kstest::StartedStandinCore started;
  auto& core = started.core;

  const QList<QString> lines{QStringLiteral("trojan://pw@example.com:443#%F0%9F%9A%80%20Rocket"), QStringLiteral("vless://x@:1"),
                             QString(70'000, u'a')};
  const QList<QList<Json>> decoded = kstest::syncWait(core.controller->decodeShareLinks(lines));
  ASSERT_EQ(decoded.size(), 3);
  ASSERT_EQ(decoded[0].size(), 1);
  EXPECT_EQ(decoded[0][0]["name"], "🚀 Rocket");
  EXPECT_TRUE(decoded[1].isEmpty());
  EXPECT_TRUE(decoded[2].isEmpty());

  const QList<QString> links = kstest::syncWait(core.controller->encodeShareLinks({decoded[0][0], Json{{"type", "dns"}, {"name", "d"}}}));
  ASSERT_EQ(links.size(), 2);
  EXPECT_EQ(links[1], QString());
  EXPECT_EQ(kstest::syncWait(core.controller->decodeShareLinks({links[0]})).value(0).value(0), decoded[0][0]);

  const QMap<int64_t, QString> verdict =
      kstest::syncWait(core.controller->validateProxies({decoded[0][0], Json{{"name", "x"}, {"type", "trojan"}, {"server", "a"}, {"port", 70000}}}));
  EXPECT_EQ(verdict.keys(), (QList<int64_t>{1}));

  EXPECT_EQ(kstest::syncWait(core.controller->validateConfigWithData(QByteArrayLiteral("mixed-port: 7890\n"))), std::nullopt);
  EXPECT_TRUE(kstest::syncWait(core.controller->validateConfigWithData(QByteArrayLiteral("- a list\n"))).has_value());
}
