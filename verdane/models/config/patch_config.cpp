/*
 * Turns the stored app-wide settings map into a PatchClashConfig and derives other shapes from it.
 * Reading first passes the map through the legacy rewrites, then through the header's field table,
 * whose lenient codecs are defined here. The remaining methods build new values from a decoded
 * config: a copy with a matching secret, the live update request, a copy with the live fields
 * pinned, and the general override JSON. None of them changes the object it is called on, so a
 * caller must use the returned value.
 */
#include "patch_config.h"
#include "platform/base/salvage.h"
#include "platform/base/text_utils.h"

namespace ks {

// Built on the first call, so it can serve as a default member value even while other static
// objects are still being set up.
const QString& defaultTestUrl() {
  static const QString url = QStringLiteral("http://www.gstatic.com/generate_204");
  return url;
}

const OrderedMap<GeoResource, QString>& defaultGeoXUrl() {
  static const OrderedMap<GeoResource, QString> urls{
      {GeoResource::MMDB, "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geoip.metadb"},
      {GeoResource::ASN, "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/GeoLite2-ASN.mmdb"},
      {GeoResource::GEOIP, "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geoip.dat"},
      {GeoResource::GEOSITE, "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geosite.dat"},
  };
  return urls;
}

Json geoResourceUrlMapRaw(const OrderedMap<GeoResource, QString>& map) {
  Json out = Json::object();
  for (const auto& [k, v] : map) out[enumWire(k).toStdString()] = v.toStdString();
  return out;
}

OrderedMap<GeoResource, QString> readGeoUrlMap(const Json& j) { return patch_codec::readGeoXUrl(j); }

namespace patch_codec {
// Accepts a whole number from 1 to 65535 and turns anything else into 7892. So 8080.0 gives 8080,
// while 8080.5, 0, 70000 and the text "8080" all give 7892.
int64_t readMixedPort(const Json& j) {
  if (!j.is_number()) return 7892;
  const double d = j.get<double>();
  if (j.is_number_float() && d != std::trunc(d)) return 7892;
  // The range test must come before the cast, because converting a double that does not fit
  // int64_t is undefined. It also stops an infinity, which equals its own truncation and so passes
  // the line above.
  if (d < 1 || d > 65535) return 7892;
  return int64_t(d);
}
Tun readTun(const Json& j) { return Tun::safeFormJson(j); }
Dns readDns(const Json& j) { return Dns::safeDnsFromJson(j); }
ProfileTun readTunOverride(const Json& j) { return ProfileTun::safeFromJson(j); }

// Lays the stored entries over a copy of the defaults, so a map that names one resource still
// yields all four. An empty or non-text URL leaves the default standing.
OrderedMap<GeoResource, QString> readGeoXUrl(const Json& j) {
  OrderedMap<GeoResource, QString> out = defaultGeoXUrl();
  // Anything but a map counts as no map: the defaults, quietly.
  if (!j.is_object()) return out;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!it.value().is_string() || it.value().get_ref<const std::string&>().empty()) continue;
    // The try sits inside the loop so that one unknown name costs only its own entry and the later
    // ones are still read.
    try {
      out.insert(geoResourceFromJson(toQ(it.key())), toQ(it.value().get<std::string>()));
    } catch (const ArgumentError&) {
      // an unknown geo resource name is skipped
    }
  }
  return out;
}
Json writeGeoXUrl(const OrderedMap<GeoResource, QString>& m) { return geoResourceUrlMapRaw(m); }

// Two exact user-agent texts count as unset. The comparison covers the whole text and its case, so
// the same client name with another version is kept.
std::optional<QString> readGlobalUa(const Json& j) {
  if (!j.is_string()) return std::nullopt;
  const QString s = toQ(j.get<std::string>());
  if (s == QLatin1String("clash-verge/v2.4.2") || s == QLatin1String("ClashforWindows/0.19.23")) return std::nullopt;
  return s;
}
FindProcessMode readFindProcessMode(const Json& j) {
  return enumTryWire<FindProcessMode>(JsonCodec<QString>::read(j)).value_or(FindProcessMode::off);
}
InterfaceNameMode readInterfaceNameMode(const Json& j) {
  return enumTryWire<InterfaceNameMode>(JsonCodec<QString>::read(j)).value_or(InterfaceNameMode::clear);
}
// The argument is ignored, so saved JSON never carries the real value. The core gets it through
// toUpdateParams, which copies the field itself.
Json writeSecret(const QString&) { return ""; }  // the secret lives for one run only
}  // namespace patch_codec

namespace patch_legacy {
// Gives a map without a key set the four keys listed here. A key set that is present, even an
// empty one, is the user's choice and stays as it is.
Json withLegacyGeneralOverrideKeys(const Json& j) {
  if (!j.is_object() || j.contains("general-override-keys")) return j;
  Json out = j;
  Json keys = Json::array({"unified-delay", "tcp-concurrent", "ipv6", "geodata-loader"});
  auto t = j.find("test-url");
  // A missing or null address, or one equal to the default, does not count as chosen. Any other
  // value, text or not, selects "test-url".
  if (t != j.end() && !t->is_null() && !(t->is_string() && toQ(t->get<std::string>()) == defaultTestUrl()))
    keys.push_back("test-url");
  out["general-override-keys"] = keys;
  return out;
}

// Derives the TUN override from the app's own "tun" section. A map without such a section comes
// back unchanged and gains no key set.
Json withLegacyTunOverride(const Json& j) {
  if (!j.is_object() || j.contains("tun-override-keys")) return j;
  auto rawTun = j.find("tun");
  if (rawTun == j.end() || !rawTun->is_object()) return j;
  const Tun tun = Tun::safeFormJson(*rawTun);
  ProfileTun pt;
  pt.mtu = tun.mtu;
  pt.congestionController = tun.congestionController;
  // Read from the raw map, where only a literal true counts; a missing value or the text "true"
  // gives false.
  auto sr = rawTun->find("strict-route");
  pt.strictRoute = sr != rawTun->end() && sr->is_boolean() && sr->get<bool>();
  pt.routeAddress = tun.routeAddress;
  pt.routeExcludeAddress = tun.routeExcludeAddress;
  Json out = j;
  out["tun-override"] = pt.toJson();
  Json keys = Json::array();
  // Only values that differ from these baselines become overrides. A section with mtu 1500,
  // "cubic", no strict route and no addresses yields just "mtu".
  if (pt.mtu != 9000) keys.push_back("mtu");
  if (pt.congestionController != QLatin1String("cubic")) keys.push_back("congestion-controller");
  if (pt.strictRoute) keys.push_back("strict-route");
  if (!pt.routeAddress.isEmpty()) keys.push_back("route-address");
  if (!pt.routeExcludeAddress.isEmpty()) keys.push_back("route-exclude-address");
  out["tun-override-keys"] = keys;
  return out;
}
}  // namespace patch_legacy

// The rewrites must run before the record is decoded, since they add the key sets that the field
// table then reads.
PatchClashConfig PatchClashConfig::ksReadJson(const Json& j) {
  Json m = withLegacyDnsOverrideKeys(j);
  m = patch_legacy::withLegacyTunOverride(m);
  m = patch_legacy::withLegacyGeneralOverrideKeys(m);
  return recordFromJson<PatchClashConfig>(m);
}

// Acts only when switch and secret disagree. An open controller that already has a secret keeps
// it, so repeated calls do not replace it.
PatchClashConfig PatchClashConfig::ensureControllerSecret() const {
  if (externalController == ExternalControllerStatus::close && !secret.isEmpty()) {
    PatchClashConfig out = *this;
    out.secret.clear();
    return out;
  }
  if (externalController == ExternalControllerStatus::open && secret.isEmpty()) {
    PatchClashConfig out = *this;
    out.secret = generateRandomSecret(32);
    return out;
  }
  return *this;
}

UpdateParams PatchClashConfig::toUpdateParams(const QStringList& authentication, const CoreOptions& coreOptions) const {
  UpdateParams p;
  p.tun = tun;
  p.mixedPort = mixedPort;
  p.allowLan = allowLan;
  p.findProcessMode = findProcessMode;
  p.mode = mode;
  p.logLevel = logLevel;
  // Not selected gives an empty optional, which differs from false: ipv6 = false with its key
  // selected is sent as false, without the key it stays unset.
  auto picked = [&](GeneralOverrideKey k, bool v) { return generalOverrideKeys.contains(k) ? std::optional<bool>(v) : std::nullopt; };
  p.ipv6 = picked(GeneralOverrideKey::ipv6, ipv6);
  p.tcpConcurrent = picked(GeneralOverrideKey::tcpConcurrent, tcpConcurrent);
  p.unifiedDelay = picked(GeneralOverrideKey::unifiedDelay, unifiedDelay);
  p.externalController = externalController;
  p.secret = secret;
  p.authentication = authentication;
  p.geoAutoUpdate = geoAutoUpdate;
  p.geoUpdateInterval = geoUpdateInterval;
  for (const auto& [k, v] : geoXUrl) p.geoXUrl.insert(enumWire(k), v);
  p.options = coreOptions;
  return p;
}

Json UpdateParams::ksWriteJson() const {
  Json j = recordToJson(*this);
  // Must follow recordToJson, because it replaces the "tun" value written there.
  j["tun"] = tun.coreJson();
  return j;
}

// Two configs that differ only in pinned fields give equal results here. A field added to the
// struct counts as needing a new setup until it is pinned in this method.
PatchClashConfig PatchClashConfig::setupOnly() const {
  PatchClashConfig out = *this;
  const PatchClashConfig d;
  out.mixedPort = 7892;
  out.mode = Mode::rule;
  out.allowLan = false;
  out.logLevel = LogLevel::error;
  out.ipv6 = true;
  out.findProcessMode = FindProcessMode::off;
  out.unifiedDelay = true;
  out.tcpConcurrent = true;
  out.tun = Tun{};
  out.externalController = ExternalControllerStatus::close;
  out.secret.clear();
  out.geoAutoUpdate = true;
  out.geoUpdateInterval = 24;
  out.testUrl = defaultTestUrl();
  out.geoXUrl = defaultGeoXUrl();
  // Only the capture switch is pinned; a change to the rest of the section still shows.
  out.mitm.capture = false;
  return out;
}

Json PatchClashConfig::generalOverrideJson() const {
  GeneralOverrideKeys keys = generalOverrideKeys;
  keys.remove(GeneralOverrideKey::testUrl);
  // Tested after the removal, so a set holding only testUrl also ends as an empty object.
  if (keys.isEmpty()) return Json::object();
  return OverrideKey::overrideJson(recordToJson(*this), keys);
}

// Runs the same reader as the decoder and reports the raw value when the result differs. Missing
// and null are not reported, 8080.0 passes, and 0 comes back as 0.
std::optional<Json> unusableMixedPort(const std::optional<Json>& stored) {
  if (!stored || !stored->is_object()) return std::nullopt;
  auto it = stored->find("mixed-port");
  if (it == stored->end() || it->is_null()) return std::nullopt;
  const int64_t read = patch_codec::readMixedPort(*it);
  // The number test matters: the text "7892" is reported although the reader would arrive at the
  // same port.
  if (it->is_number() && it->get<double>() == double(read)) return std::nullopt;
  return *it;
}

}  // namespace ks
