#pragma once
// Custom proxies: a free engine definition map edited through a fixed table of form fields.
#include "codecs.h"
#include "platform/base/record.h"

namespace ks {

enum class ProxyFieldKind { text, secret, number, choice, toggle, list, map };
KS_ENUM(ProxyFieldKind, KS_E(text), KS_E(secret), KS_E(number), KS_E(choice), KS_E(toggle), KS_E(list), KS_E(map))

enum class ProxyField {
  username, password, uuid, psk, key, privateKey, publicKey, privateKeyPassphrase, preSharedKey, authStr, cipher,
  alterId, protocol, obfs, transport, up, down, network, flow, wsPath, wsHost, wsHeaders, wsMaxEarlyData,
  wsEarlyDataHeaderName, wsHttpUpgrade, wsHttpUpgradeFastOpen, httpMethod, httpPath, httpHost, httpHeaders, h2Host,
  h2Path, grpcServiceName, xhttpPath, xhttpHost, mkcpSeed, mkcpHeader, mekyaUrl, headers, tls, sni, servername, alpn,
  skipCertVerify, clientFingerprint, realityPublicKey, realityShortId, plugin, pluginMode, pluginHost, pluginPath,
  pluginUsername, pluginPassword, pluginVersion, pluginVersionHint, pluginRestlsScript, pluginKey, pluginCrypt,
  pluginTls, pluginMux, pluginSkipCertVerify, udpOverTcp, protocolParam, obfsParam, obfsPassword, obfsSecret,
  obfsMode, obfsHost, version, ports, hopInterval, congestionController, udpRelayMode, reduceRtt, ip, ipv6,
  allowedIps, dns, remoteDnsResolve, mtu, tfo, mptcp, interfaceName, routingMark, ipVersion
};
KS_ENUM(ProxyField, KS_E(username), KS_E(password), KS_E(uuid), KS_E(psk), KS_E(key), KS_E(privateKey),
        KS_E(publicKey), KS_E(privateKeyPassphrase), KS_E(preSharedKey), KS_E(authStr), KS_E(cipher), KS_E(alterId),
        KS_E(protocol), KS_E(obfs), KS_E(transport), KS_E(up), KS_E(down), KS_E(network), KS_E(flow), KS_E(wsPath),
        KS_E(wsHost), KS_E(wsHeaders), KS_E(wsMaxEarlyData), KS_E(wsEarlyDataHeaderName), KS_E(wsHttpUpgrade),
        KS_E(wsHttpUpgradeFastOpen), KS_E(httpMethod), KS_E(httpPath), KS_E(httpHost), KS_E(httpHeaders),
        KS_E(h2Host), KS_E(h2Path), KS_E(grpcServiceName), KS_E(xhttpPath), KS_E(xhttpHost), KS_E(mkcpSeed),
        KS_E(mkcpHeader), KS_E(mekyaUrl), KS_E(headers), KS_E(tls), KS_E(sni), KS_E(servername), KS_E(alpn),
        KS_E(skipCertVerify), KS_E(clientFingerprint), KS_E(realityPublicKey), KS_E(realityShortId), KS_E(plugin),
        KS_E(pluginMode), KS_E(pluginHost), KS_E(pluginPath), KS_E(pluginUsername), KS_E(pluginPassword),
        KS_E(pluginVersion), KS_E(pluginVersionHint), KS_E(pluginRestlsScript), KS_E(pluginKey), KS_E(pluginCrypt),
        KS_E(pluginTls), KS_E(pluginMux), KS_E(pluginSkipCertVerify), KS_E(udpOverTcp), KS_E(protocolParam),
        KS_E(obfsParam), KS_E(obfsPassword), KS_E(obfsSecret), KS_E(obfsMode), KS_E(obfsHost), KS_E(version),
        KS_E(ports), KS_E(hopInterval), KS_E(congestionController), KS_E(udpRelayMode), KS_E(reduceRtt), KS_E(ip),
        KS_E(ipv6), KS_E(allowedIps), KS_E(dns), KS_E(remoteDnsResolve), KS_E(mtu), KS_E(tfo), KS_E(mptcp),
        KS_E(interfaceName), KS_E(routingMark), KS_E(ipVersion))

namespace ProxyFieldExt {
const QStringList& path(ProxyField f);
ProxyFieldKind kind(ProxyField f);
}  // namespace ProxyFieldExt

namespace proxy_codec {
OrderedSet<ProxyField> readEmptyOptions(const Json& j);  // by member name; unknown names dropped
Json writeEmptyOptions(const OrderedSet<ProxyField>& s);
Json readDefinition(const Json& j);
}  // namespace proxy_codec

// The protocol types in the editor's order.
const QStringList& customProxyTypes();

struct CustomProxy {
  int64_t id = 0;
  Json definition = Json::object();
  std::optional<QString> order;
  OrderedSet<ProxyField> emptyOptions;
  KS_RECORD(CustomProxy, KS_F(id).codec(&codec::truncInt, &codec::writeInt),
            KS_F(definition).codec(&proxy_codec::readDefinition, &JsonCodec<Json>::write), KS_F(order),
            KS_F(emptyOptions).codec(&proxy_codec::readEmptyOptions, &proxy_codec::writeEmptyOptions))

  static CustomProxy fromDefinition(const Json& definition, std::optional<int64_t> id = std::nullopt);

  QString name() const;
  QString type() const;
  std::optional<QString> server() const;
  std::optional<int64_t> port() const;
  QStringList searchFields() const;

  QList<ProxyField> fields() const;
  QList<ProxyField> options() const;
  QStringList requiredKeys() const;
  QList<ProxyField> accountKeys() const;
  QStringList choicesOf(ProxyField field) const;
  static QStringList ownedKeysOf(ProxyField field);

  std::optional<Json> valueOf(ProxyField field) const;
  QStringList stringsOf(const QStringList& path) const;
  OrderedMap<QString, QString> stringMapOf(ProxyField field) const;

  // Writing none (null), the empty text or an empty map removes the entry.
  CustomProxy withValueAt(const QStringList& path, const Json& value) const;
  CustomProxy withValue(const QString& key, const Json& value) const { return withValueAt({key}, value); }
  CustomProxy withField(ProxyField field, const Json& value) const;
  CustomProxy withEntries(ProxyField field, const OrderedMap<QString, QString>& entries) const;
  CustomProxy withType(const QString& type) const;
};

}  // namespace ks
