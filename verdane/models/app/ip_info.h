#pragma once
// Exit address, reputation and reachability probes, with the routing situation of an answer.
#include "platform/base/enums.h"
#include "platform/base/ordered.h"
#include "platform/base/record.h"

namespace ks {

struct IpInfo {
  QString ip;
  QString countryCode;
  KS_RECORD(IpInfo, KS_F(ip), KS_F(countryCode))
  // Readers of public IP-information replies; a refusal is a FormatError ("invalid json").
  static IpInfo fromCcJson(const Json& j);
  static IpInfo fromLocationJson(const Json& j);
  static IpInfo fromCountryJson(const Json& j);
  static IpInfo fromCountryCodeJson(const Json& j);
  // key=value lines; "invalid trace" without both "ip" and "loc".
  static IpInfo fromCloudflareTrace(const QString& text);
};

// The public IP-information services of the quality lookup, in the order failures are listed.
enum class IpQualitySource { addressEcho, geoLookup, riskLookup, privacyLookup, proxyDetection, companyLookup };
KS_ENUM(IpQualitySource, KS_E(addressEcho), KS_E(geoLookup), KS_E(riskLookup), KS_E(privacyLookup),
        KS_E(proxyDetection), KS_E(companyLookup))
// The domain name of the service, shown to the user and written to logs.
QString ipQualitySourceLabel(IpQualitySource s);
// Why one service gave no usable answer.
enum class IpQualitySourceStatus { noType, timeout, rateLimited, failed, ipMismatch };
KS_ENUM(IpQualitySourceStatus, KS_E(noType), KS_E(timeout), KS_E(rateLimited), KS_E(failed), KS_E(ipMismatch))

enum class IpType { residential, mobile, business, hosting };
KS_ENUM(IpType, KS_E(residential), KS_E(mobile), KS_E(business), KS_E(hosting))

struct IpQuality {
  QString ip;
  IpQualitySource source = IpQualitySource::addressEcho;
  IpType type = IpType::residential;
  std::optional<QString> organization;
  std::optional<int64_t> asn;
  bool isProxy = false;
  bool isVpn = false;
  bool isTor = false;
  bool isAbuser = false;
  KS_RECORD(IpQuality, KS_F(ip), KS_F(source), KS_F(type), KS_F(organization), KS_F(asn), KS_F(isProxy), KS_F(isVpn),
            KS_F(isTor), KS_F(isAbuser))
};

// The stored form: all nine keys in field order, enumerations by member name, absent as null.
Json ipQualityToJson(const IpQuality& q);
// Throws FormatError for anything but the stored form; missing or null flags read as false.
IpQuality ipQualityFromJson(const Json& j);

enum class ProbePhase { empty, probing, fresh, failed };
KS_ENUM(ProbePhase, KS_E(empty), KS_E(probing), KS_E(fresh), KS_E(failed))

// The routing situation an answer was taken under, over the core's route hit record.
template <class Hit>
struct BasicRouteStamp {
  int64_t coreEpoch = 0;
  int64_t routeVersion = 0;
  int64_t hostEpoch = 0;
  bool proxied = false;
  QList<Hit> hits;
  friend bool operator==(const BasicRouteStamp& a, const BasicRouteStamp& b) {
    return a.coreEpoch == b.coreEpoch && a.routeVersion == b.routeVersion && a.hostEpoch == b.hostEpoch &&
           a.proxied == b.proxied && valueEquals(a.hits, b.hits);
  }
  size_t hashCode() const {
    size_t h = mixHash(mixHash(mixHash(size_t(coreEpoch), size_t(routeVersion)), size_t(hostEpoch)), size_t(proxied));
    return mixHash(h, valueHash(hits));
  }
};

template <class V, class Stamp>
struct ProbeEntry {
  ProbePhase phase = ProbePhase::empty;
  std::optional<V> value;
  std::optional<Stamp> stamp;
  friend bool operator==(const ProbeEntry& a, const ProbeEntry& b) {
    return a.phase == b.phase && a.value == b.value && a.stamp == b.stamp;
  }
  size_t hashCode() const {
    size_t h = size_t(phase);
    h = mixHash(h, value ? valueHash(*value) : 0);
    return mixHash(h, stamp ? stamp->hashCode() : 0);
  }
};

template <class V, class Hit>
struct ProbeAnswer {
  std::optional<V> value;
  std::optional<int64_t> coreEpoch;
  std::optional<int64_t> routeVersion;
  QList<Hit> hits;
  bool timedOut = false;
};

// The stamp of an answer: its own epoch and version when it carries them, else the current ones.
template <class V, class Hit>
BasicRouteStamp<Hit> stampAnswer(const ProbeAnswer<V, Hit>& answer, int64_t coreEpoch, int64_t routeVersion,
                                 int64_t hostEpoch, bool proxied) {
  return {answer.coreEpoch.value_or(coreEpoch), answer.routeVersion.value_or(routeVersion), hostEpoch, proxied,
          answer.hits};
}

enum class ServiceTarget { google, github, youtube, chatgpt, claude, gemini, netflix, disneyPlus, primeVideo, spotify,
                           tiktok, discord, bilibili };
KS_ENUM(ServiceTarget, KS_EW(google, "google"), KS_EW(github, "github"), KS_EW(youtube, "youtube"),
        KS_EW(chatgpt, "chatgpt"), KS_EW(claude, "claude"), KS_EW(gemini, "gemini"), KS_EW(netflix, "netflix"),
        KS_EW(disneyPlus, "disney-plus"), KS_EW(primeVideo, "prime-video"), KS_EW(spotify, "spotify"),
        KS_EW(tiktok, "tiktok"), KS_EW(discord, "discord"), KS_EW(bilibili, "bilibili"))
inline QString serviceTargetId(ServiceTarget t) { return enumWire(t); }
QString serviceTargetLabel(ServiceTarget t);
QString serviceTargetIcon(ServiceTarget t);

enum class ServiceProbeStatus { available, unavailable, restricted, disallowedIsp, blocked, unsupportedRegion,
                                originalsOnly, comingSoon, timeout, failed };
KS_ENUM(ServiceProbeStatus, KS_EW(available, "available"), KS_EW(unavailable, "unavailable"),
        KS_EW(restricted, "restricted"), KS_EW(disallowedIsp, "disallowed-isp"), KS_EW(blocked, "blocked"),
        KS_EW(unsupportedRegion, "unsupported-region"), KS_EW(originalsOnly, "originals-only"),
        KS_EW(comingSoon, "coming-soon"), KS_EW(timeout, "timeout"), KS_EW(failed, "failed"))
inline QString serviceProbeStatusId(ServiceProbeStatus s) { return enumWire(s); }
// Exact id; anything else is `failed`.
ServiceProbeStatus serviceProbeStatusById(const QString& id);
inline bool isFailedProbe(ServiceProbeStatus s) { return s == ServiceProbeStatus::timeout || s == ServiceProbeStatus::failed; }

// What the running core supports; only the default is held, which supports every controller.
struct CoreCapabilities {
  QString coreVersion;
  QString protocolVersion;
  OrderedSet<QString> methods;
  OrderedSet<QString> events;
  OrderedSet<QString> features;
  std::optional<OrderedSet<QString>> tunStacks;
  std::optional<OrderedSet<QString>> congestionControllers;
  bool known = false;
  friend bool operator==(const CoreCapabilities& a, const CoreCapabilities& b) {
    return a.coreVersion == b.coreVersion && a.protocolVersion == b.protocolVersion && a.known == b.known &&
           valueEquals(a.methods, b.methods) && valueEquals(a.events, b.events) && valueEquals(a.features, b.features) &&
           valueEquals(a.tunStacks, b.tunStacks) && valueEquals(a.congestionControllers, b.congestionControllers);
  }
  size_t hashCode() const {
    size_t h = mixHash(size_t(known), qHash(coreVersion));
    h = mixHash(h, qHash(protocolVersion));
    for (const auto* s : {&methods, &events, &features}) h = mixHash(h, valueHash(*s));
    return mixHash(mixHash(h, valueHash(tunStacks)), valueHash(congestionControllers));
  }
  bool supportsTunCongestionController(const QString&) const { return true; }
};

}  // namespace ks
