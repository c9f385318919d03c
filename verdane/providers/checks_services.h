#pragma once
// The dashboard's two routed probes, the outbound IP per route or proxy and the reachability of
// well-known services, with the requests they send the core, the readers of the answers and the
// ordered, enabled and shown service targets.
#include "verdane/core/models/route_records.h"
#include "verdane/models/app/ip_info.h"
#include "verdane/providers/probe_routed.h"
#include <QDateTime>
#include <map>

namespace ks {

// One service's probe result, read from the core's item.
struct ServiceCheck {
  ServiceProbeStatus status = ServiceProbeStatus::failed;
  std::optional<int64_t> delay;  // ms; none when the core reported 0 or less
  QStringList chains;            // the proxy chain that carried the probe
  std::optional<QString> region;
  std::optional<QString> ip;
  std::optional<QDateTime> checkedAt;
  int64_t coreEpoch = 0;
  int64_t routeVersion = 0;
  QList<core::RouteHit> hits;
  // The record's value operations, with a text form of its own below.
  using KsSelf = ServiceCheck;
  static constexpr const char* ksTypeName() { return "ServiceCheck"; }
  static constexpr auto ksFields() {
    return std::make_tuple(KS_F(status), KS_F(delay), KS_F(chains), KS_F(region), KS_F(ip), KS_F(checkedAt),
                           KS_F(coreEpoch), KS_F(routeVersion), KS_F(hits));
  }
  friend bool operator==(const ServiceCheck& a, const ServiceCheck& b) { return recordEquals(a, b); }
  friend bool operator!=(const ServiceCheck& a, const ServiceCheck& b) { return !(a == b); }
  size_t hashCode() const { return recordHash(*this); }
  friend size_t qHash(const ServiceCheck& v, size_t seed = 0) { return v.hashCode() ^ seed; }
  Json toJson() const { return JsonCodec<ServiceCheck>::write(*this); }
  static ServiceCheck fromJson(const Json& j) { return JsonCodec<ServiceCheck>::read(j); }
  // The first proxy of the chain; empty without one.
  QString node() const { return chains.value(0); }
  // "ServiceCheck(<status wire id>, delay: …, node: …, region: …, ip: …)", "null" for what is none.
  QString toString() const {
    return QStringLiteral("ServiceCheck(") + serviceProbeStatusId(status) + QStringLiteral(", delay: ") +
           valueText(delay) + QStringLiteral(", node: ") + (chains.isEmpty() ? QStringLiteral("null") : node()) +
           QStringLiteral(", region: ") + valueText(region) +
           QStringLiteral(", ip: ") + valueText(ip) + QLatin1Char(')');
  }
  static ServiceCheck of(const core::ServiceCheckItem& item);
};

// The public IP-information sources in the order the core tries them, each with its reader.
struct IpInfoSource {
  QString url;
  IpInfo (*read)(const QString& body);
};
const QList<IpInfoSource>& ipInfoSources();

// The outbound IP through proxyName ("DIRECT", or "" for the core's current route).
QCoro::Task<core::OutboundIpResult> lookupOutboundIp(core::CoreHandlerInterface& core, QString proxyName);
// The address and country of a result; none for an error, an empty body, an unknown source or
// a reply its reader refuses.
std::optional<IpInfo> parseOutboundIp(const core::OutboundIpResult& result);
// The checks of the targets through proxyName, keyed by target; unknown names are dropped.
QCoro::Task<std::map<ServiceTarget, ServiceCheck>> checkServices(core::CoreHandlerInterface& core, QString proxyName,
                                                                 QList<ServiceTarget> targets);
// The targets named by ids (in order, once each, unknown ids skipped), then the rest in order.
QList<ServiceTarget> orderServiceTargets(const QStringList& ids);

// The proxy an outbound-IP probe asks through: "DIRECT" for the current route while it is not
// proxied, else the key. The service probe: "" while proxied, else "DIRECT".
QString outboundIpProxyName(const QString& key, const RouteState& route);
QString serviceProxyName(const RouteState& route);

using OutboundIpAnswers = std::map<QString, ProbeAnswer<IpInfo, core::RouteHit>>;
using ServiceAnswers = std::map<ServiceTarget, ProbeAnswer<ServiceCheck, core::RouteHit>>;
// The key's answer, and the first chain proxy's too when it differs from the key.
OutboundIpAnswers outboundIpAnswers(const QString& key, const core::OutboundIpResult& result);
// The target's answer; none when the reply holds no check for it.
ServiceAnswers serviceAnswers(ServiceTarget target, const std::map<ServiceTarget, ServiceCheck>& checks);

// The exit IP per route ("" the current route) or proxy; only a missing value fails.
class OutboundIpProbe : public RoutedProbe<QString, IpInfo> {
 protected:
  QCoro::Task<Answers> probe(QString key, RouteState route) override;
  bool isFailure(const IpInfo&) const override { return false; }
  bool rechecksFailures() const override { return false; }
};
inline constexpr sc::NotifierProvider<OutboundIpProbe> outboundIpProbeProvider{"outboundIpProbeProvider",
                                                                               sc::keepAlive};

// Reachability per service through the current route; a timeout or failure is rechecked.
class ServiceStatus : public RoutedProbe<ServiceTarget, ServiceCheck> {
 protected:
  QCoro::Task<Answers> probe(ServiceTarget target, RouteState route) override;
  bool isFailure(const ServiceCheck& check) const override { return isFailedProbe(check.status); }
  bool rechecksFailures() const override { return true; }
};
inline constexpr sc::NotifierProvider<ServiceStatus> serviceStatusProvider{"serviceStatusProvider", sc::keepAlive};

// Every target in the order of the app settings' service order.
QList<ServiceTarget> serviceTargets(sc::Ref ref);
inline constexpr sc::Provider<QList<ServiceTarget>> serviceTargetsProvider{"serviceTargetsProvider", sc::autoDispose,
                                                                           &serviceTargets};
// The targets not hidden in the settings; all of them when every one is hidden.
QList<ServiceTarget> enabledServiceTargets(sc::Ref ref);
inline constexpr sc::Provider<QList<ServiceTarget>> enabledServiceTargetsProvider{
    "enabledServiceTargetsProvider", sc::autoDispose, &enabledServiceTargets};

// How many service checks the dashboard card shows; the card sets it after each layout.
class ShownServiceCount final : public sc::Notifier<int> {
 public:
  int build(sc::Ref) override { return 2; }
};
inline constexpr sc::NotifierProvider<ShownServiceCount> shownServiceCountProvider{"shownServiceCountProvider",
                                                                                   sc::keepAlive};

}  // namespace ks
