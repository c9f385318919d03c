/*
 * Checks how a custom proxy reads and edits its JSON definition. Edits such as withField, withType
 * and withEntries return a new proxy, and the tests mostly compare the dumped definition, so key
 * order counts as well as content. The options offered for a type and its current values also
 * decide what an edit removes: a field that is no longer offered loses its stored value. The
 * remaining cases cover the tables kept for each type, lenient reading of values, and the JSON
 * form of the empty options.
 */
#include "test_support.h"
#include "verdane/models/config/custom_proxy.h"
#include <gtest/gtest.h>

using namespace ks;
using kstest::J;
using F = ProxyField;

namespace {
// Each proxy gets id 1, which the id and toString checks below rely on.
CustomProxy proxy(const char* json) { return CustomProxy::fromDefinition(J(json), 1); }
}  // namespace

TEST(CustomProxy, WritingAtPaths) {
  const auto ws = proxy(R"({"type":"vmess","network":"ws","ws-opts":{"path":"/x"}})");
  // Removing the last key of ws-opts removes the emptied map as well.
  EXPECT_FALSE(ws.withField(F::wsPath, nullptr).definition.contains("ws-opts"));
  // Maps missing along the path are created on the way.
  const auto http = proxy(R"({"type":"vmess"})").withValueAt({"http-opts", "headers", "X"}, Json::array({"1"}));
  EXPECT_EQ(http.definition["http-opts"].dump(), R"({"headers":{"X":["1"]}})");
  // An empty string clears a text field, whereas false below is a real value and stays in the
  // definition.
  const auto sni = proxy(R"({"type":"trojan","sni":"a"})").withField(F::sni, "");
  EXPECT_FALSE(sni.definition.contains("sni"));
  const auto tls = proxy(R"({"type":"vmess"})").withField(F::tls, false);
  EXPECT_EQ(tls.definition["tls"], false);
  // Keys are found regardless of case, and a write reuses the spelling already there. Otherwise
  // the definition would end up with both WS-Opts and ws-opts.
  const auto upper = proxy(R"({"type":"vmess","network":"ws","WS-Opts":{"Path":"/old"}})");
  EXPECT_EQ(upper.valueOf(F::wsPath), Json("/old"));
  const auto updated = upper.withField(F::wsPath, "/new");
  EXPECT_EQ(updated.definition.dump(), R"({"type":"vmess","network":"ws","WS-Opts":{"Path":"/new"}})");
  // A value that is no map but stands in the middle of the path is replaced by a map.
  const auto replaced = proxy(R"({"type":"vmess","ws-opts":"junk"})").withValueAt({"ws-opts", "path"}, "/p");
  EXPECT_EQ(replaced.definition["ws-opts"].dump(), R"({"path":"/p"})");
  // An empty path names nothing to write to, so it throws.
  EXPECT_THROW(ws.withValueAt({}, 1), StateError);
  EXPECT_EQ(ws.id, 1);
}

TEST(CustomProxy, OfferedOptions) {
  struct Case { const char* json; QList<ProxyField> present, absent; };
  // Options depend on the type and on values already set. The obfs plugin brings mode and host,
  // and the fast-open switch appears once v2ray-http-upgrade is true. Trojan with h2 keeps the
  // network choice but gets no h2 fields, and an unknown type still gets the general dial options,
  // which dns does not.
  const Case cases[] = {
      {R"({"type":"ss"})", {F::plugin, F::udpOverTcp, F::clientFingerprint}, {F::pluginMode, F::pluginHost}},
      {R"({"type":"ss","plugin":"obfs"})", {F::pluginMode, F::pluginHost}, {F::pluginPath, F::pluginPassword}},
      {R"({"type":"ss","plugin":"shadow-tls"})", {F::pluginHost, F::pluginPassword, F::pluginVersion, F::pluginSkipCertVerify},
       {F::pluginMode}},
      {R"({"type":"trojan","network":"ws"})", {F::wsPath, F::wsHeaders, F::network}, {F::h2Host}},
      {R"({"type":"trojan","network":"h2"})", {F::network}, {F::h2Host, F::h2Path}},
      {R"({"type":"vmess","network":"ws","ws-opts":{"v2ray-http-upgrade":true}})", {F::wsHttpUpgradeFastOpen}, {}},
      {R"({"type":"vmess","network":"ws"})", {F::wsHttpUpgrade}, {F::wsHttpUpgradeFastOpen, F::cipher}},
      {R"({"type":"hysteria2"})", {F::obfs, F::up, F::down}, {F::obfsPassword, F::tfo}},
      {R"({"type":"hysteria2","obfs":"salamander"})", {F::obfsPassword}, {}},
      {R"({"type":"dns"})", {}, {F::tfo, F::interfaceName, F::ipVersion}},
      {R"({"type":"unknown-kind"})", {F::tfo, F::mptcp, F::interfaceName}, {F::sni}},
  };
  for (const auto& c : cases) {
    const auto opts = proxy(c.json).options();
    for (auto f : c.present) EXPECT_TRUE(opts.contains(f)) << c.json << " " << enumName(f).toStdString();
    for (auto f : c.absent) EXPECT_FALSE(opts.contains(f)) << c.json << " " << enumName(f).toStdString();
  }
  // Here the full list is compared, so the order in which options are offered is fixed too.
  const auto ss = proxy(R"({"type":"ss"})").options();
  EXPECT_EQ(ss, (QList<ProxyField>{F::clientFingerprint, F::plugin, F::udpOverTcp, F::tfo, F::mptcp, F::interfaceName,
                                   F::routingMark, F::ipVersion}));
}

TEST(CustomProxy, SettingAFieldClearsVanishedOptions) {
  const auto ws = proxy(R"({"type":"vmess","network":"ws","ws-opts":{"path":"/x","headers":{"Host":"h"}}})");
  // Leaving ws drops path and headers, and with them the whole ws-opts map, including its Host
  // header.
  EXPECT_FALSE(ws.withField(F::network, "grpc").definition.contains("ws-opts"));
  const auto up = proxy(R"({"type":"vmess","network":"ws","ws-opts":{"v2ray-http-upgrade":true,"v2ray-http-upgrade-fast-open":true}})");
  // Turning the upgrade off withdraws the fast-open option, so its value goes. The false just
  // written stays and keeps ws-opts from being pruned.
  EXPECT_EQ(up.withField(F::wsHttpUpgrade, false).definition["ws-opts"].dump(), R"({"v2ray-http-upgrade":false})");
  const auto plug = proxy(R"({"type":"ss","plugin":"obfs","plugin-opts":{"mode":"tls","host":"h"}})");
  // The change to kcptun drops host from plugin-opts but leaves mode in place.
  EXPECT_EQ(plug.withField(F::plugin, "kcptun").definition["plugin-opts"].dump(), R"({"mode":"tls"})");
  const auto hy = proxy(R"({"type":"hysteria2","obfs":"salamander","obfs-password":"p"})");
  // The password is offered only while obfs is set, so clearing obfs removes both.
  EXPECT_FALSE(hy.withField(F::obfs, nullptr).definition.contains("obfs-password"));
}

TEST(CustomProxy, SwitchingTypes) {
  struct Case { const char* json; const char* type; const char* result; };
  // Values the new type has no use for are dropped, and its defaults are added after the kept
  // keys. A cipher survives only if the new type accepts it: aes-128-gcm passes from ss to vmess,
  // chacha20-ietf-poly1305 turns into auto, and ssr takes neither that cipher nor a default. The
  // mkcp network is dropped together with its options on the way to vless.
  const Case cases[] = {
      {R"({"type":"vmess","cipher":"auto","alterId":0,"uuid":"u","network":"mkcp","mkcp-opts":{"seed":"s"}})", "vless",
       R"({"type":"vless","uuid":"u"})"},
      {R"({"type":"vless","uuid":"u"})", "vmess", R"({"type":"vmess","uuid":"u","cipher":"auto","alterId":0})"},
      {R"({"type":"ss","cipher":"chacha20-ietf-poly1305"})", "vmess", R"({"type":"vmess","cipher":"auto","alterId":0})"},
      {R"({"type":"ss","cipher":"aes-128-gcm"})", "vmess", R"({"type":"vmess","cipher":"aes-128-gcm","alterId":0})"},
      {R"({"type":"ss","cipher":"aes-128-gcm"})", "ssr", R"({"type":"ssr"})"},
      {R"({"type":"ss"})", "mieru", R"({"type":"mieru","transport":"TCP"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(proxy(c.json).withType(c.type).definition.dump(), c.result) << c.json;
  // Switching to the current type changes nothing, so even the unknown key x survives.
  const auto same = proxy(R"({"type":"ss","x":1})");
  EXPECT_EQ(same.withType("ss"), same);
}

TEST(CustomProxy, EntriesAndReads) {
  const auto p = proxy(R"({"type":"vmess","network":"http","http-opts":{"headers":{"Host":["h"],"A":["1","2"],"B":["x"]}}})");
  // Host belongs to a field of its own and is hidden from the editable entries; list values are
  // joined with a comma and a space.
  EXPECT_EQ(p.stringMapOf(F::httpHeaders).entries(), (std::vector<std::pair<QString, QString>>{{"A", "1, 2"}, {"B", "x"}}));
  // The hidden Host is carried over because the new entries do not name it. A is written as the
  // two items it was read from, and the new C becomes a list like its neighbours.
  const auto e = p.withEntries(F::httpHeaders, {{"A", "1, 2"}, {"B", "y"}, {"C", "z"}});
  EXPECT_EQ(e.definition["http-opts"]["headers"].dump(), R"({"Host":["h"],"A":["1","2"],"B":["y"],"C":["z"]})");
  // An entry that names Host replaces the kept one, and A and B go because they are not in the new
  // entries.
  const auto host = p.withEntries(F::httpHeaders, {{"Host", "new"}});
  EXPECT_EQ(host.definition["http-opts"]["headers"].dump(), R"({"Host":["new"]})");
  // This headers field stores plain strings, unlike the lists under http-opts, and with no entries
  // left the key itself goes.
  const auto plain = proxy(R"({"type":"http"})").withEntries(F::headers, {{"X", "1"}});
  EXPECT_EQ(plain.definition["headers"].dump(), R"({"X":"1"})");
  EXPECT_FALSE(proxy(R"({"type":"http","headers":{"X":"1"}})").withEntries(F::headers, {}).definition.contains("headers"));
  // A lone string reads as a list of one. An empty string or a bare number gives nothing, yet a
  // number inside a list is turned into text.
  EXPECT_EQ(proxy(R"({"alpn":"h2"})").stringsOf({"alpn"}), QStringList{"h2"});
  EXPECT_TRUE(proxy(R"({"alpn":""})").stringsOf({"alpn"}).isEmpty());
  EXPECT_TRUE(proxy(R"({"alpn":3})").stringsOf({"alpn"}).isEmpty());
  EXPECT_EQ(proxy(R"({"alpn":["h2",3]})").stringsOf({"alpn"}), (QStringList{"h2", "3"}));
  EXPECT_EQ(CustomProxy::ownedKeysOf(F::wsHeaders), QStringList{"Host"});
  EXPECT_TRUE(CustomProxy::ownedKeysOf(F::headers).isEmpty());
}

TEST(CustomProxy, TypeTables) {
  EXPECT_TRUE(proxy(R"({"type":"openvpn"})").requiredKeys().contains("ca"));
  EXPECT_EQ(proxy(R"({"type":"hysteria2"})").requiredKeys(), QStringList{"server"});
  EXPECT_EQ(proxy(R"({"type":"vmess"})").accountKeys(), QList<ProxyField>{F::uuid});
  EXPECT_EQ(proxy(R"({"type":"mieru"})").accountKeys(), (QList<ProxyField>{F::username, F::password}));
  EXPECT_TRUE(proxy(R"({"type":"direct"})").accountKeys().isEmpty());
  EXPECT_EQ(proxy(R"({"type":"vmess"})").choicesOf(F::cipher).first(), "auto");
  EXPECT_TRUE(proxy(R"({"type":"trojan"})").choicesOf(F::cipher).isEmpty());
  // The IP version choices do not depend on the type, so an unknown one gets all five.
  EXPECT_EQ(proxy(R"({"type":"x"})").choicesOf(F::ipVersion).size(), 5);
  EXPECT_EQ(customProxyTypes().size(), 28);
  struct Case { const char* json; std::optional<int64_t> port; };
  // A port may be a whole number or a string holding one; a fraction or a missing key gives no
  // value.
  for (auto c : {Case{R"({"port":443})", 443}, Case{R"({"port":"8080"})", 8080}, Case{R"({"port":1.5})", std::nullopt},
                 Case{R"({"port":"1.5"})", std::nullopt}, Case{"{}", std::nullopt}})
    EXPECT_EQ(proxy(c.json).port(), c.port) << c.json;
  // A numeric name is read as text, so display and search work on it.
  const auto p = proxy(R"({"name":7,"type":"ss","server":"h"})");
  EXPECT_EQ(p.name(), "7");
  EXPECT_EQ(p.searchFields(), (QStringList{"7", "ss", "h"}));
  CustomProxy withEmpty = p;
  withEmpty.emptyOptions = {F::privateKey, F::wsPath};
  EXPECT_EQ(withEmpty.toJson()["emptyOptions"].dump(), R"(["privateKey","wsPath"])");
  // Names that match no field are skipped instead of failing the read.
  EXPECT_EQ(proxy_codec::readEmptyOptions(J(R"(["wsPath","gone"])")).items(), std::vector<ProxyField>{F::wsPath});
  EXPECT_TRUE(p.toString().startsWith("CustomProxy(id: 1, definition: "));
}
