#include "verdane/providers/checks_services.h"
#include "verdane/providers/checks_ip_quality.h"
#include "verdane/models/app/settings/settings_providers.h"

namespace ks {

ServiceCheck ServiceCheck::of(const core::ServiceCheckItem& item) {
  ServiceCheck c;
  c.status = serviceProbeStatusById(item.status);
  if (item.delay > 0) c.delay = item.delay;
  c.chains = item.chains;
  if (!item.region.isEmpty()) c.region = item.region;
  if (!item.ip.isEmpty()) c.ip = item.ip;
  if (item.checkedAt > 0) c.checkedAt = QDateTime::fromMSecsSinceEpoch(item.checkedAt);
  c.coreEpoch = item.coreEpoch;
  c.routeVersion = item.routeVersion;
  c.hits = item.hits;
  return c;
}

namespace {

IpInfo jsonReader(const QString& body, IpInfo (*read)(const Json&)) {
  const QByteArray utf8 = body.toUtf8();
  const auto parsed = tryParseJson(std::string_view(utf8.constData(), size_t(utf8.size())));
  if (!parsed || !parsed->is_object()) throw FormatError(QStringLiteral("invalid json"));
  return read(*parsed);
}

}  // namespace

const QList<IpInfoSource>& ipInfoSources() {
  // Public endpoints that answer with the caller's address; each row's reply has its own shape.
  static const QList<IpInfoSource> sources = {
      {QStringLiteral("https://www.cloudflare.com/cdn-cgi/trace"), &IpInfo::fromCloudflareTrace},
      {QStringLiteral("https://api.ip.sb/geoip"),
       [](const QString& b) { return jsonReader(b, &IpInfo::fromCountryCodeJson); }},
      {QStringLiteral("https://ipinfo.io/json"), [](const QString& b) { return jsonReader(b, &IpInfo::fromCountryJson); }},
      {QStringLiteral("https://ipapi.co/json"),
       [](const QString& b) { return jsonReader(b, &IpInfo::fromCountryCodeJson); }},
      {QStringLiteral("https://ipwho.is/"), [](const QString& b) { return jsonReader(b, &IpInfo::fromCountryCodeJson); }},
      {QStringLiteral("https://api.country.is"), [](const QString& b) { return jsonReader(b, &IpInfo::fromCountryJson); }},
      {QStringLiteral("https://api.ipapi.is"), [](const QString& b) { return jsonReader(b, &IpInfo::fromLocationJson); }},
      {QStringLiteral("https://api.myip.com"), [](const QString& b) { return jsonReader(b, &IpInfo::fromCcJson); }},
  };
  return sources;
}

QCoro::Task<core::OutboundIpResult> lookupOutboundIp(core::CoreHandlerInterface& core, QString proxyName) {
  core::OutboundIpParams params;
  params.proxyName = std::move(proxyName);
  for (const auto& s : ipInfoSources()) params.urls << s.url;
  params.timeout = 6000;
  co_return co_await core.outboundIp(std::move(params));
}

std::optional<IpInfo> parseOutboundIp(const core::OutboundIpResult& result) {
  if (result.error || result.body.isEmpty()) return std::nullopt;
  for (const auto& s : ipInfoSources()) {
    if (s.url != result.url) continue;
    try {
      return s.read(result.body);
    } catch (const FormatError&) {
      return std::nullopt;
    } catch (const Json::type_error&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

QCoro::Task<std::map<ServiceTarget, ServiceCheck>> checkServices(core::CoreHandlerInterface& core, QString proxyName,
                                                                 QList<ServiceTarget> targets) {
  core::ServiceCheckParams params;
  params.proxyName = std::move(proxyName);
  for (ServiceTarget t : targets) params.names << serviceTargetId(t);
  params.timeout = 10000;
  const QList<core::ServiceCheckItem> items = co_await core.serviceCheck(std::move(params));
  std::map<ServiceTarget, ServiceCheck> out;
  for (const auto& item : items)
    if (auto target = enumTryWire<ServiceTarget>(item.name)) out[*target] = ServiceCheck::of(item);
  co_return out;
}

QList<ServiceTarget> orderServiceTargets(const QStringList& ids) {
  QList<ServiceTarget> out;
  for (const QString& id : ids) {
    const auto t = enumTryWire<ServiceTarget>(id);
    if (t && !out.contains(*t)) out << *t;
  }
  for (ServiceTarget t : enumValues<ServiceTarget>())
    if (!out.contains(t)) out << t;
  return out;
}

QString outboundIpProxyName(const QString& key, const RouteState& route) {
  return key.isEmpty() && !route.proxied ? QStringLiteral("DIRECT") : key;
}

QString serviceProxyName(const RouteState& route) { return route.proxied ? QString() : QStringLiteral("DIRECT"); }

OutboundIpAnswers outboundIpAnswers(const QString& key, const core::OutboundIpResult& result) {
  OutboundIpAnswers out;
  ProbeAnswer<IpInfo, core::RouteHit> answer;
  answer.value = parseOutboundIp(result);
  answer.coreEpoch = result.coreEpoch;
  answer.routeVersion = result.routeVersion;
  answer.hits = result.hits;
  answer.timedOut = result.error == QStringLiteral("timeout");
  out[key] = answer;
  // The chain's first proxy gets the same value, so its watchers need no probe of their own.
  const QString first = result.chains.value(0);
  if (answer.value && !result.chains.isEmpty() && first != key) {
    ProbeAnswer<IpInfo, core::RouteHit> node = answer;
    node.hits = result.nodeHits;
    node.timedOut = false;
    out[first] = node;
  }
  return out;
}

ServiceAnswers serviceAnswers(ServiceTarget target, const std::map<ServiceTarget, ServiceCheck>& checks) {
  ServiceAnswers out;
  const auto it = checks.find(target);
  if (it == checks.end()) return out;
  ProbeAnswer<ServiceCheck, core::RouteHit> answer;
  answer.value = it->second;
  answer.coreEpoch = it->second.coreEpoch;
  answer.routeVersion = it->second.routeVersion;
  answer.hits = it->second.hits;
  answer.timedOut = it->second.status == ServiceProbeStatus::timeout;
  out[target] = answer;
  return out;
}

QCoro::Task<OutboundIpProbe::Answers> OutboundIpProbe::probe(QString key, RouteState route) {
  core::CoreController* core = ref().read(core::coreHandlerProvider);
  auto lookup = lookupOutboundIp(core->handler(), outboundIpProxyName(key, route));
  const core::OutboundIpResult result = co_await std::move(lookup);
  co_return outboundIpAnswers(key, result);
}

QCoro::Task<ServiceStatus::Answers> ServiceStatus::probe(ServiceTarget target, RouteState route) {
  core::CoreController* core = ref().read(core::coreHandlerProvider);
  const QList<ServiceTarget> one{target};
  auto check = checkServices(core->handler(), serviceProxyName(route), one);
  const auto checks = co_await std::move(check);
  co_return serviceAnswers(target, checks);
}

QList<ServiceTarget> serviceTargets(sc::Ref ref) {
  return orderServiceTargets(ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& a) { return a.serviceOrder; })));
}

QList<ServiceTarget> enabledServiceTargets(sc::Ref ref) {
  const QList<ServiceTarget> all = ref.watch(serviceTargetsProvider);
  const QStringList hidden =
      ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& a) { return a.disabledServices; }));
  QList<ServiceTarget> out;
  for (ServiceTarget t : all)
    if (!hidden.contains(serviceTargetId(t))) out << t;
  return out.isEmpty() ? all : out;
}

std::chrono::seconds ipQualityFailureCooldown(sc::Ref) { return std::chrono::seconds(300); }
std::chrono::seconds ipQualityMaxAge(sc::Ref) { return std::chrono::seconds(259200); }

IpQualityLookup* requireIpQualityLookup(sc::Ref) {
  throw StateError(QStringLiteral("ipQualityLookupProvider must be overridden before it is read"));
}

QCoro::Task<IpQuality> ipQuality(sc::Ref ref, QString address) {
  IpQualityLookup* lookup = ref.read(ipQualityLookupProvider);
  auto task = lookup->ipQuality(ref, std::move(address));
  co_return co_await std::move(task);
}

}  // namespace ks
