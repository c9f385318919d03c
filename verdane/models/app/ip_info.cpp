#include "verdane/models/app/ip_info.h"
#include <QRegularExpression>

namespace ks {

namespace {
QString textAt(const Json& obj, const char* key) {
  if (!obj.is_object()) throw FormatError(QStringLiteral("invalid json"));
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) throw FormatError(QStringLiteral("invalid json"));
  return toQ(it->get_ref<const std::string&>());
}
}  // namespace

IpInfo IpInfo::fromCcJson(const Json& j) { return {textAt(j, "ip"), textAt(j, "cc")}; }
IpInfo IpInfo::fromCountryJson(const Json& j) { return {textAt(j, "ip"), textAt(j, "country")}; }
IpInfo IpInfo::fromCountryCodeJson(const Json& j) { return {textAt(j, "ip"), textAt(j, "country_code")}; }
IpInfo IpInfo::fromLocationJson(const Json& j) {
  const QString ip = textAt(j, "ip");
  auto loc = j.find("location");
  if (loc == j.end() || !loc->is_object()) throw FormatError(QStringLiteral("invalid json"));
  return {ip, textAt(*loc, "country_code")};
}

IpInfo IpInfo::fromCloudflareTrace(const QString& text) {
  static const QRegularExpression lines(QStringLiteral("\\r\\n|\\r|\\n"));
  QHash<QString, QString> values;
  for (const QString& line : text.split(lines)) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq > 0) values.insert(line.left(eq), line.mid(eq + 1));
  }
  if (!values.contains(QStringLiteral("ip")) || !values.contains(QStringLiteral("loc")))
    throw FormatError(QStringLiteral("invalid trace"));
  return {values.value(QStringLiteral("ip")), values.value(QStringLiteral("loc"))};
}

QString ipQualitySourceLabel(IpQualitySource s) {
  switch (s) {
    case IpQualitySource::addressEcho: return QStringLiteral("ident.me");
    case IpQualitySource::geoLookup: return QStringLiteral("ip-api.com");
    case IpQualitySource::riskLookup: return QStringLiteral("ipquery.io");
    case IpQualitySource::privacyLookup: return QStringLiteral("iplocate.io");
    case IpQualitySource::proxyDetection: return QStringLiteral("proxycheck.io");
    case IpQualitySource::companyLookup: return QStringLiteral("ipapi.is");
  }
  return {};
}

QString serviceTargetLabel(ServiceTarget t) {
  switch (t) {
    case ServiceTarget::google: return QStringLiteral("Google");
    case ServiceTarget::github: return QStringLiteral("GitHub");
    case ServiceTarget::youtube: return QStringLiteral("YouTube");
    case ServiceTarget::chatgpt: return QStringLiteral("ChatGPT");
    case ServiceTarget::claude: return QStringLiteral("Claude");
    case ServiceTarget::gemini: return QStringLiteral("Gemini");
    case ServiceTarget::netflix: return QStringLiteral("Netflix");
    case ServiceTarget::disneyPlus: return QStringLiteral("Disney+");
    case ServiceTarget::primeVideo: return QStringLiteral("Prime Video");
    case ServiceTarget::spotify: return QStringLiteral("Spotify");
    case ServiceTarget::tiktok: return QStringLiteral("TikTok");
    case ServiceTarget::discord: return QStringLiteral("Discord");
    case ServiceTarget::bilibili: return QStringLiteral("Bilibili");
  }
  return {};
}

QString serviceTargetIcon(ServiceTarget t) {
  switch (t) {
    case ServiceTarget::chatgpt: return QStringLiteral("openai");
    case ServiceTarget::disneyPlus: return QStringLiteral("disneyplus");
    case ServiceTarget::primeVideo: return QStringLiteral("primevideo");
    default: return enumWire(t);
  }
}

ServiceProbeStatus serviceProbeStatusById(const QString& id) {
  return enumTryWire<ServiceProbeStatus>(id).value_or(ServiceProbeStatus::failed);
}

namespace {
const Json& memberAt(const Json& obj, const char* key) {
  static const Json none;
  if (!obj.is_object()) return none;
  auto it = obj.find(key);
  return it != obj.end() ? *it : none;
}
template <class E>
E enumMember(const Json& j, const char* key) {
  const Json& v = memberAt(j, key);
  if (v.is_string())
    if (auto e = enumTryName<E>(toQ(v.get<std::string>()))) return *e;
  throw FormatError(QStringLiteral("IP quality has no known \"%1\"").arg(QLatin1String(key)));
}
bool storedFlag(const Json& j, const char* key) {
  const Json& v = memberAt(j, key);
  if (v.is_null()) return false;
  if (!v.is_boolean()) throw FormatError(QStringLiteral("IP quality \"%1\" is not a truth value").arg(QLatin1String(key)));
  return v.get<bool>();
}
}  // namespace

Json ipQualityToJson(const IpQuality& q) {
  Json j = Json::object();
  j["ip"] = toStd(q.ip);
  j["source"] = toStd(enumName(q.source));
  j["type"] = toStd(enumName(q.type));
  j["organization"] = q.organization ? Json(toStd(*q.organization)) : Json(nullptr);
  j["asn"] = q.asn ? Json(*q.asn) : Json(nullptr);
  j["isProxy"] = q.isProxy;
  j["isVpn"] = q.isVpn;
  j["isTor"] = q.isTor;
  j["isAbuser"] = q.isAbuser;
  return j;
}

IpQuality ipQualityFromJson(const Json& j) {
  if (!j.is_object()) throw FormatError(QStringLiteral("IP quality is not an object"));
  IpQuality q;
  const Json& ip = memberAt(j, "ip");
  if (!ip.is_string()) throw FormatError(QStringLiteral("IP quality has no text \"ip\""));
  q.ip = toQ(ip.get<std::string>());
  q.source = enumMember<IpQualitySource>(j, "source");
  q.type = enumMember<IpType>(j, "type");
  const Json& org = memberAt(j, "organization");
  if (org.is_string()) q.organization = toQ(org.get<std::string>());
  else if (!org.is_null()) throw FormatError(QStringLiteral("IP quality \"organization\" is not a text"));
  const Json& asn = memberAt(j, "asn");
  if (asn.is_number_integer()) q.asn = asn.get<int64_t>();
  else if (asn.is_number()) q.asn = int64_t(asn.get<double>());
  else if (!asn.is_null()) throw FormatError(QStringLiteral("IP quality \"asn\" is not a number"));
  q.isProxy = storedFlag(j, "isProxy");
  q.isVpn = storedFlag(j, "isVpn");
  q.isTor = storedFlag(j, "isTor");
  q.isAbuser = storedFlag(j, "isAbuser");
  return q;
}

}  // namespace ks
