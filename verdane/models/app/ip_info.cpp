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

}  // namespace ks
