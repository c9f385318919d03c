/*
 * Declares the settings record, the smaller record sent to a running core, and the codecs that tie
 * both to JSON. Each record lists its members in a field table that gives the JSON key and, where
 * needed, a special reader and writer. Several settings come as a value plus a set of override
 * keys: the value is always held, but the set decides whether it is passed on. PatchClashConfig is
 * filled by ksReadJson, brought in line by ensureControllerSecret, and then turned into
 * UpdateParams by toUpdateParams.
 */
#pragma once
// The app-wide core settings patched into every generated configuration.
#include "core_options.h"
#include "dns.h"
#include "mitm.h"
#include "override_key.h"
#include "tun.h"
#include "platform/base/record.h"

namespace ks {

// The plain-HTTP connectivity-check address (path "/generate_204").
const QString& defaultTestUrl();
// The four default geo database URLs, in GeoResource order.
const OrderedMap<GeoResource, QString>& defaultGeoXUrl();
// Wire-name keyed form ("mmdb", "asn", "geoip", "geosite"), entry order kept.
Json geoResourceUrlMapRaw(const OrderedMap<GeoResource, QString>& map);

// Declared ahead of patch_codec so that the specialization below can use it; it forwards to
// patch_codec::readGeoXUrl, so both routes fill in the defaults alike.
OrderedMap<GeoResource, QString> readGeoUrlMap(const Json& j);
// Lets a map keyed by the enum be a record field. JSON object keys are text, so entries are
// written under their wire names.
template <>
struct JsonCodec<OrderedMap<GeoResource, QString>> {
  static OrderedMap<GeoResource, QString> read(const Json& j) { return readGeoUrlMap(j); }
  static Json write(const OrderedMap<GeoResource, QString>& m) { return geoResourceUrlMapRaw(m); }
};

using GeneralOverrideKeys = OrderedSet<GeneralOverrideKey>;
using TunOverrideKeys = OrderedSet<TunOverrideKey>;

namespace patch_codec {
int64_t readMixedPort(const Json& j);
Tun readTun(const Json& j);
Dns readDns(const Json& j);
ProfileTun readTunOverride(const Json& j);
OrderedMap<GeoResource, QString> readGeoXUrl(const Json& j);
Json writeGeoXUrl(const OrderedMap<GeoResource, QString>& m);
std::optional<QString> readGlobalUa(const Json& j);
FindProcessMode readFindProcessMode(const Json& j);
InterfaceNameMode readInterfaceNameMode(const Json& j);
Json writeSecret(const QString&);
// The key set codecs are templates so that the field tables can take a plain function pointer for
// each key enum.
template <class E> OrderedSet<E> readKeys(const Json& j) { return OverrideKey::setFromJson<E>(j); }
template <class E> Json writeKeys(const OrderedSet<E>& s) { return OverrideKey::setToJson(s); }
}  // namespace patch_codec

// The live update request built from the settings (sent as "config.update").
struct UpdateParams {
  Tun tun;
  int64_t mixedPort = 7892;
  bool allowLan = false;
  FindProcessMode findProcessMode = FindProcessMode::off;
  Mode mode = Mode::rule;
  LogLevel logLevel = LogLevel::error;
  // Empty means the setting is not overridden, which is not the same as false. The same holds for
  // tcpConcurrent and unifiedDelay.
  std::optional<bool> ipv6;
  std::optional<bool> tcpConcurrent;
  ExternalControllerStatus externalController = ExternalControllerStatus::close;
  // Holds the live value. This table has no writeSecret codec, unlike the one in PatchClashConfig.
  QString secret;
  std::optional<bool> unifiedDelay;
  QStringList authentication;
  bool geoAutoUpdate = true;
  int64_t geoUpdateInterval = 24;
  // Keyed by wire name rather than by enum; toUpdateParams converts the keys.
  OrderedMap<QString, QString> geoXUrl;
  CoreOptions options;
  KS_RECORD(UpdateParams, KS_F(tun), KS_F(mixedPort).key("mixed-port"),
            KS_F(allowLan).key("allow-lan"), KS_F(findProcessMode).key("find-process-mode"), KS_F(mode),
            KS_F(logLevel).key("log-level"), KS_F(ipv6), KS_F(tcpConcurrent).key("tcp-concurrent"),
            KS_F(externalController).key("external-controller"), KS_F(secret).secret(true),
            KS_F(unifiedDelay).key("unified-delay"), KS_F(authentication).secret(true), KS_F(geoAutoUpdate).key("geo-auto-update"),
            KS_F(geoUpdateInterval).key("geo-update-interval"), KS_F(geoXUrl).key("geox-url"), KS_F(options))
  // "tun" in the TUN core form; everything else as declared.
  Json ksWriteJson() const;
};

// The full set of app-wide settings, with defaults that stand for a fresh install. The same
// defaults are written out again in setupOnly, so a changed default for a pinned field belongs in
// both places.
struct PatchClashConfig {
  // The fallback 7892 also appears in readMixedPort, setupOnly and UpdateParams; keep the four in
  // step.
  int64_t mixedPort = 7892;
  int64_t socksPort = 0;
  int64_t port = 0;
  int64_t redirPort = 0;
  int64_t tproxyPort = 0;
  Mode mode = Mode::rule;
  bool allowLan = false;
  LogLevel logLevel = LogLevel::error;
  // Held even when not overridden. It reaches the update request only while its key is in
  // generalOverrideKeys, as do unifiedDelay and tcpConcurrent.
  bool ipv6 = true;
  FindProcessMode findProcessMode = FindProcessMode::off;
  InterfaceNameMode interfaceNameMode = InterfaceNameMode::clear;
  QString interfaceName;
  int64_t keepAliveInterval = 30;
  int64_t keepAliveIdle = 15;
  bool disableKeepAlive = false;
  int64_t routingMark = 0;
  bool unifiedDelay = true;
  bool tcpConcurrent = true;
  // The app's own TUN section, which goes into the update request. It is separate from
  // tunOverride, which has the type that ProfileOverrides::overAppTun lays a profile's values
  // over.
  Tun tun;
  Dns dns;
  DnsOverrideKeys dnsOverrideKeys;
  ProfileTun tunOverride;
  // Names the members of tunOverride that count; the others are carried along without effect on
  // the override. Older maps get this set from withLegacyTunOverride.
  TunOverrideKeys tunOverrideKeys;
  // Starts complete, and the reader also begins from the defaults, so a decoded map keeps an entry
  // for each of the four resources.
  OrderedMap<GeoResource, QString> geoXUrl = defaultGeoXUrl();
  GeodataLoader geodataLoader = GeodataLoader::memconservative;
  std::optional<QString> globalUa;
  ExternalControllerStatus externalController = ExternalControllerStatus::close;
  // Lives in memory only, since the table writes it through writeSecret. Call
  // ensureControllerSecret after changing externalController, or the two can disagree.
  QString secret;
  OrderedMap<QString, QString> hosts;
  bool geoAutoUpdate = true;
  int64_t geoUpdateInterval = 24;
  QString testUrl = defaultTestUrl();
  // Gates the optional fields of the update request and picks the keys of generalOverrideJson. It
  // may hold testUrl, which that method drops from its own copy.
  GeneralOverrideKeys generalOverrideKeys;
  Mitm mitm;

  // A member has to be listed here to be read and written. The key texts are the stored names, and
  // some are repeated as literals elsewhere: unusableMixedPort looks up "mixed-port", and the
  // legacy rewrites test "test-url", "tun", "tun-override-keys" and "general-override-keys".
  // Renaming one here alone would make those lookups miss and leave saved values unread.
  KS_RECORD(PatchClashConfig, KS_F(mixedPort).key("mixed-port").codec(&patch_codec::readMixedPort, &codec::writeInt),
            KS_F(socksPort).key("socks-port").codec(&codec::truncInt, &codec::writeInt),
            KS_F(port).codec(&codec::truncInt, &codec::writeInt),
            KS_F(redirPort).key("redir-port").codec(&codec::truncInt, &codec::writeInt),
            KS_F(tproxyPort).key("tproxy-port").codec(&codec::truncInt, &codec::writeInt), KS_F(mode),
            KS_F(allowLan).key("allow-lan"), KS_F(logLevel).key("log-level"), KS_F(ipv6),
            KS_F(findProcessMode).key("find-process-mode").codec(&patch_codec::readFindProcessMode, &codec::writeEnum<FindProcessMode>),
            KS_F(interfaceNameMode).key("interface-name-mode").codec(&patch_codec::readInterfaceNameMode, &codec::writeEnum<InterfaceNameMode>),
            KS_F(interfaceName).key("interface-name"),
            KS_F(keepAliveInterval).key("keep-alive-interval").codec(&codec::truncInt, &codec::writeInt),
            KS_F(keepAliveIdle).key("keep-alive-idle").codec(&codec::truncInt, &codec::writeInt),
            KS_F(disableKeepAlive).key("disable-keep-alive"),
            KS_F(routingMark).key("routing-mark").codec(&codec::truncInt, &codec::writeInt),
            KS_F(unifiedDelay).key("unified-delay"), KS_F(tcpConcurrent).key("tcp-concurrent"),
            KS_F(tun).codec(&patch_codec::readTun, &JsonCodec<Tun>::write),
            KS_F(dns).codec(&patch_codec::readDns, &JsonCodec<Dns>::write),
            KS_F(dnsOverrideKeys).key("dns-override-keys").codec(&patch_codec::readKeys<DnsOverrideKey>, &patch_codec::writeKeys<DnsOverrideKey>),
            KS_F(tunOverride).key("tun-override").codec(&patch_codec::readTunOverride, &JsonCodec<ProfileTun>::write),
            KS_F(tunOverrideKeys).key("tun-override-keys").codec(&patch_codec::readKeys<TunOverrideKey>, &patch_codec::writeKeys<TunOverrideKey>),
            KS_F(geoXUrl).key("geox-url").codec(&patch_codec::readGeoXUrl, &patch_codec::writeGeoXUrl),
            KS_F(geodataLoader).key("geodata-loader"),
            KS_F(globalUa).key("global-ua").codec(&patch_codec::readGlobalUa, &JsonCodec<std::optional<QString>>::write),
            KS_F(externalController).key("external-controller"),
            KS_F(secret).secret().codec(&JsonCodec<QString>::read, &patch_codec::writeSecret), KS_F(hosts),
            KS_F(geoAutoUpdate).key("geo-auto-update"),
            KS_F(geoUpdateInterval).key("geo-update-interval").codec(&codec::truncInt, &codec::writeInt),
            KS_F(testUrl).key("test-url"),
            KS_F(generalOverrideKeys).key("general-override-keys").codec(&patch_codec::readKeys<GeneralOverrideKey>, &patch_codec::writeKeys<GeneralOverrideKey>),
            KS_F(mitm))

  // Legacy rewrites of the stored map, then the fields by their table.
  static PatchClashConfig ksReadJson(const Json& j);

  // The secret agrees with the controller switch (cleared when closed, made when open).
  PatchClashConfig ensureControllerSecret() const;
  // The live update request; ipv6, tcpConcurrent and unifiedDelay only when overridden.
  UpdateParams toUpdateParams(const QStringList& authentication, const CoreOptions& coreOptions) const;
  // The part whose change needs a new setup; every other field pinned.
  PatchClashConfig setupOnly() const;
  // The general override JSON: the selected general keys, never "test-url".
  Json generalOverrideJson() const;
};

// The raw stored "mixed-port" when it is not usable (the reader will put 7892 in place).
std::optional<Json> unusableMixedPort(const std::optional<Json>& stored);

namespace patch_legacy {
// Both rewrites return a new map and can be run twice without harm: once the key set has been
// added, the next run finds it and returns its input.
Json withLegacyTunOverride(const Json& j);
// Needs no particular section, so even an empty map gains the four keys. A default-constructed
// PatchClashConfig, by contrast, starts with an empty set.
Json withLegacyGeneralOverrideKeys(const Json& j);
}  // namespace patch_legacy

}  // namespace ks
