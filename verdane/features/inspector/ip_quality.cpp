/*
 * Turns a service's JSON reply into an IpQuality and works out the address each service is asked
 * at. readIpQualityReply() picks one reader per source; the readers share small JSON accessors
 * that treat a missing or mistyped field as absent, and build their result through answer(). A
 * reply that reports its own failure leaves the reader as an IpQualitySourceFailure. For the
 * addresses, real() supplies defaults, fromEnvironment() replaces those with a usable setting, and
 * urlOf() appends the source's path.
 */
#include "verdane/features/inspector/ip_quality.h"
#include "platform/base/logger.h"
#include <QHostAddress>
#include <QRegularExpression>

namespace ks::features {

namespace {

using S = IpQualitySource;

// The enumerator's value is its slot in `bases`, so the values must stay within 0 to 5.
size_t indexOf(IpQualitySource s) { return size_t(s); }

// A missing key, or a value that is not an object, reads as an empty object.
const Json& nested(const Json& obj, const std::string& key) {
  // Static because a reference to it is returned. Other results point into `obj`, which must
  // therefore outlive them.
  static const Json empty = Json::object();
  if (!obj.is_object()) return empty;
  auto it = obj.find(key);
  return it != obj.end() && it->is_object() ? *it : empty;
}
// A missing key reads as JSON null, which the type checks in flag(), text(), ipQualityAsn() and
// ipQualityDeclaredType() turn into false or none.
const Json& valueAt(const Json& obj, const char* key) {
  static const Json none;
  if (!obj.is_object()) return none;
  auto it = obj.find(key);
  return it != obj.end() ? *it : none;
}
// Only the JSON value true counts.
bool flag(const Json& obj, const char* key) {
  const Json& v = valueAt(obj, key);
  return v.is_boolean() && v.get<bool>();
}
// A non-empty JSON string, else none.
std::optional<QString> text(const Json& obj, const char* key) {
  const Json& v = valueAt(obj, key);
  if (!v.is_string()) return std::nullopt;
  QString t = toQ(v.get<std::string>());
  if (t.isEmpty()) return std::nullopt;
  return t;
}
std::optional<QString> firstText(std::optional<QString> a, std::optional<QString> b) { return a ? a : b; }

std::optional<IpQualityAnswer> answer(const QString& ip, IpQualitySource source, std::optional<IpType> type,
                                      std::optional<QString> organization, std::optional<int64_t> asn, bool inferred) {
  // Readers that can end up without a type must test the result before setting flags on it;
  // geoLookup and riskLookup pass a type in every case and dereference at once.
  if (!type) return std::nullopt;
  IpQualityAnswer a;
  a.inferred = inferred;
  a.quality.ip = ip;
  a.quality.source = source;
  a.quality.type = *type;
  a.quality.organization = std::move(organization);
  a.quality.asn = asn;
  return a;
}

std::optional<IpQualityAnswer> addressEcho(const QString& ip, const Json& r) {
  // The request to this service carries no address, so the reply describes the address the request
  // came from. It counts just when that text equals `ip`; a missing "ip" throws too.
  if (text(r, "ip") != ip)
    throw IpQualitySourceFailure(IpQualitySourceStatus::ipMismatch);
  return answer(ip, S::addressEcho, ipQualityDeclaredType(valueAt(r, "type")), text(r, "aso"),
                ipQualityAsn(valueAt(r, "asn")), false);
}

std::optional<IpQualityAnswer> geoLookup(const QString& ip, const Json& r) {
  if (text(r, "status") != QStringLiteral("success")) throw IpQualitySourceFailure(IpQualitySourceStatus::failed);
  const bool hosting = flag(r, "hosting"), mobile = flag(r, "mobile");
  // Hosting wins over mobile when both are flagged. With neither, residential is an assumption,
  // and the last argument below marks the answer as inferred.
  const IpType type = hosting ? IpType::hosting : mobile ? IpType::mobile : IpType::residential;
  auto a = answer(ip, S::geoLookup, type, firstText(text(r, "org"), text(r, "isp")), ipQualityAsn(valueAt(r, "as")),
                  !hosting && !mobile);
  a->quality.isProxy = flag(r, "proxy");
  return a;
}

std::optional<IpQualityAnswer> riskLookup(const QString& ip, const Json& r) {
  const Json& risk = nested(r, "risk");
  const Json& isp = nested(r, "isp");
  const bool hosting = flag(risk, "is_datacenter"), mobile = flag(risk, "is_mobile");
  const IpType type = hosting ? IpType::hosting : mobile ? IpType::mobile : IpType::residential;
  auto a = answer(ip, S::riskLookup, type, firstText(text(isp, "org"), text(isp, "isp")),
                  ipQualityAsn(valueAt(isp, "asn")), !hosting && !mobile);
  a->quality.isProxy = flag(risk, "is_proxy");
  a->quality.isVpn = flag(risk, "is_vpn");
  a->quality.isTor = flag(risk, "is_tor");
  return a;
}

std::optional<IpQualityAnswer> privacyLookup(const QString& ip, const Json& r) {
  const Json& company = nested(r, "company");
  const Json& asn = nested(r, "asn");
  const Json& privacy = nested(r, "privacy");
  std::optional<IpType> type = ipQualityDeclaredType(valueAt(company, "type"));
  if (!type) type = ipQualityDeclaredType(valueAt(asn, "type"));
  // The hosting flag overrides a declared type: a company of type "isp" with is_hosting true
  // becomes hosting. With no flag and no known type in either object, the answer is none.
  if (flag(privacy, "is_hosting")) type = IpType::hosting;
  auto a = answer(ip, S::privacyLookup, type, firstText(text(company, "name"), text(asn, "name")),
                  ipQualityAsn(valueAt(asn, "asn")), false);
  if (!a) return a;
  a->quality.isProxy = flag(privacy, "is_proxy");
  a->quality.isVpn = flag(privacy, "is_vpn");
  a->quality.isTor = flag(privacy, "is_tor");
  a->quality.isAbuser = flag(privacy, "is_abuser");
  return a;
}

std::optional<IpQualityAnswer> companyLookup(const QString& ip, const Json& r) {
  const Json& company = nested(r, "company");
  const Json& asn = nested(r, "asn");
  std::optional<IpType> declared = ipQualityDeclaredType(valueAt(company, "type"));
  if (!declared) declared = ipQualityDeclaredType(valueAt(asn, "type"));
  std::optional<IpType> type = declared;
  // Hosting, flagged or declared, is tested first, so is_mobile can replace "isp" or fill in a
  // missing type but cannot turn a hosting network into a mobile one.
  if (flag(r, "is_datacenter") || declared == IpType::hosting) type = IpType::hosting;
  else if (flag(r, "is_mobile")) type = IpType::mobile;
  auto a = answer(ip, S::companyLookup, type, firstText(text(company, "name"), text(asn, "org")),
                  ipQualityAsn(valueAt(asn, "asn")), false);
  if (!a) return a;
  a->quality.isProxy = flag(r, "is_proxy");
  a->quality.isVpn = flag(r, "is_vpn");
  a->quality.isTor = flag(r, "is_tor");
  a->quality.isAbuser = flag(r, "is_abuser");
  return a;
}

std::optional<IpQualityAnswer> proxyDetection(const QString& ip, const Json& r) {
  const std::optional<QString> status = text(r, "status");
  // Tested before the general check, which would report a denied request as failed. A "warning"
  // reply is read like "ok"; a missing status fails.
  if (status == QStringLiteral("denied")) throw IpQualitySourceFailure(IpQualitySourceStatus::rateLimited);
  if (status != QStringLiteral("ok") && status != QStringLiteral("warning"))
    throw IpQualitySourceFailure(IpQualitySourceStatus::failed);
  // The reply keys its data by the address text itself. Without that key `entry` is empty, no type
  // is found and the result is none.
  const Json& entry = nested(r, ip.toStdString());
  const Json& network = nested(entry, "network");
  const Json& detections = nested(entry, "detections");
  const QString kind = text(network, "type").value_or(QString());
  std::optional<IpType> type;
  if (kind == QLatin1String("Residential")) type = IpType::residential;
  else if (kind == QLatin1String("Business")) type = IpType::business;
  // A separate `if`, so it can override the type set above: kind "Business" with the hosting
  // detection true ends as hosting. Kinds are compared with exact case.
  if (flag(detections, "hosting") || kind == QLatin1String("Hosting")) type = IpType::hosting;
  else if (kind == QLatin1String("Wireless")) type = IpType::mobile;
  auto a = answer(ip, S::proxyDetection, type, text(network, "organisation"), ipQualityAsn(valueAt(network, "asn")),
                  false);
  if (!a) return a;
  a->quality.isProxy = flag(detections, "proxy");
  a->quality.isVpn = flag(detections, "vpn");
  a->quality.isTor = flag(detections, "tor");
  return a;
}

// The base a setting names: an address with a host over a scheme the source may be asked over,
// without query, fragment or user part and without a trailing "/"; none for anything else.
std::optional<QString> serviceBase(const QString& text, std::optional<IpQualitySource> source) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
    return std::nullopt;
  if (source ? !ipQualityAllowsScheme(*source, url.scheme()) : url.scheme() != QLatin1String("https"))
    return std::nullopt;
  // The paths in urlOf() start with "/", so all trailing slashes go: a path prefix "/probe//"
  // becomes "/probe", and addressEcho is then asked at "/probe/json".
  QString base = url.toString(QUrl::FullyEncoded);
  while (base.endsWith(u'/')) base.chop(1);
  return base;
}

}  // namespace

bool ipQualityAllowsScheme(IpQualitySource source, const QString& scheme) {
  // Applied twice: when a setting is read, and again by the lookup before it builds a request.
  if (scheme == QLatin1String("https")) return true;
  // The free geolocation service answers only in the clear; its reply is only shown.
  return source == S::geoLookup && scheme == QLatin1String("http");
}

IpQualityHosts IpQualityHosts::real() {
  IpQualityHosts h;
  h.bases[indexOf(S::addressEcho)] = QStringLiteral("https://ident.me");
  h.bases[indexOf(S::geoLookup)] = QStringLiteral("http://ip-api.com");
  h.bases[indexOf(S::riskLookup)] = QStringLiteral("https://api.ipquery.io");
  h.bases[indexOf(S::privacyLookup)] = QStringLiteral("https://iplocate.io");
  h.bases[indexOf(S::proxyDetection)] = QStringLiteral("https://proxycheck.io");
  h.bases[indexOf(S::companyLookup)] = QStringLiteral("https://api.ipapi.is");
  return h;
}

IpQualityHosts IpQualityHosts::at(const QString& base) {
  const std::optional<QString> b = serviceBase(base, std::nullopt);
  if (!b) throw FormatError(QStringLiteral("IP-information services need an https address, not %1").arg(base));
  IpQualityHosts h;
  h.bases.fill(*b);
  return h;
}

QString IpQualityHosts::settingName(IpQualitySource source) {
  // addressEcho -> ADDRESS_ECHO
  QString words;
  // The prefix already ends in "_", so the enumerator's name must start in lower case or the
  // underscore would double. Changing that name changes the variable to be set.
  for (const QChar c : enumName(source)) {
    if (c.isUpper()) words += u'_';
    words += c.toUpper();
  }
  return QStringLiteral("KESTROVA_IPQ_") + words;
}

IpQualityHosts IpQualityHosts::fromEnvironment() {
  IpQualityHosts h = real();
  const QString shared = qEnvironmentVariable("KESTROVA_IPQ_BASE").trimmed();
  for (IpQualitySource source : enumValues<IpQualitySource>()) {
    const QString name = settingName(source);
    QString setting = qEnvironmentVariable(name.toLatin1().constData()).trimmed();
    QString from = name;
    if (setting.isEmpty()) {
      setting = shared;
      from = QStringLiteral("KESTROVA_IPQ_BASE");
    }
    if (setting.isEmpty()) continue;
    // Checked for each source, even when the value is the shared one: a shared base over plain
    // http is taken for geoLookup, while the other five, if they have no setting of their own, log
    // a warning and keep their hosts.
    if (const std::optional<QString> base = serviceBase(setting, source)) {
      h.bases[indexOf(source)] = *base;
    } else {
      commonPrint().log(from + QStringLiteral(" is not an address that service is asked over; ") + ipQualitySourceLabel(source) +
                            QStringLiteral(" keeps its own host"),
                        LogLevel::warning);
    }
  }
  return h;
}

bool isIpLiteral(const QString& text) {
  // Each part is 0 to 255 without a leading zero: "255" fits, "256" and "01" do not.
  static const QRegularExpression v4(QStringLiteral(R"(^(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(\.(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3}$)"));
  if (v4.match(text).hasMatch()) return true;
  // IPv6: hex digits and colons, optionally an embedded dotted quad; the parser has the last word.
  static const QRegularExpression v6(QStringLiteral(R"(^[0-9A-Fa-f:]+(:\d+\.\d+\.\d+\.\d+)?$)"));
  // The colon is required because the pattern alone would admit plain hex such as "abc". The
  // pattern in turn keeps out a zone suffix with "%", which QHostAddress can accept.
  if (!text.contains(u':') || !v6.match(text).hasMatch()) return false;
  QHostAddress address;
  return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

QUrl IpQualityHosts::urlOf(IpQualitySource source, const QString& rawIp) const {
  // Literals need no escaping; anything else that reaches here cannot change the request's shape.
  const QString ip = QString::fromLatin1(QUrl::toPercentEncoding(rawIp, QByteArrayLiteral(":")));
  QString path;
  switch (source) {
    case S::addressEcho: path = QStringLiteral("/json"); break;
    // The field list limits the reply to what geoLookup() reads; a new field there must be added
    // here as well, or it reads as absent.
    case S::geoLookup: path = QStringLiteral("/json/") + ip + QStringLiteral("?fields=status,isp,org,as,mobile,proxy,hosting"); break;
    case S::riskLookup: path = QStringLiteral("/") + ip + QStringLiteral("?format=json"); break;
    case S::privacyLookup: path = QStringLiteral("/api/lookup/") + ip; break;
    case S::proxyDetection: path = QStringLiteral("/v3/") + ip; break;
    case S::companyLookup: path = QStringLiteral("/?q=") + ip; break;
  }
  return QUrl(bases[indexOf(source)] + path, QUrl::StrictMode);
}

std::optional<int64_t> ipQualityAsn(const Json& value) {
  if (value.is_number_integer()) return value.get<int64_t>();
  if (!value.is_string()) return std::nullopt;
  const std::string s = value.get<std::string>();
  // Skips to the first digit and takes one run: "AS64500 Example 7" gives 64500, and "AS" gives
  // none.
  size_t start = 0;
  while (start < s.size() && !(s[start] >= '0' && s[start] <= '9')) ++start;
  size_t end = start;
  while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
  if (start == end) return std::nullopt;
  bool ok = false;
  const qint64 n = QByteArray::fromStdString(s.substr(start, end - start)).toLongLong(&ok);
  // A run of digits beyond the 64-bit range counts as no number, not as a clipped one.
  if (!ok) return std::nullopt;
  return n;
}

// The comparison is exact, so "ISP" gives none; privacyLookup and companyLookup then try the type
// stated under "asn".
std::optional<IpType> ipQualityDeclaredType(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string t = value.get<std::string>();
  if (t == "isp") return IpType::residential;
  if (t == "business" || t == "education" || t == "government" || t == "banking") return IpType::business;
  if (t == "hosting") return IpType::hosting;
  return std::nullopt;
}

std::optional<IpQualityAnswer> readIpQualityReply(IpQualitySource source, const QString& ip, const Json& reply) {
  switch (source) {
    case S::addressEcho: return addressEcho(ip, reply);
    case S::geoLookup: return geoLookup(ip, reply);
    case S::riskLookup: return riskLookup(ip, reply);
    case S::privacyLookup: return privacyLookup(ip, reply);
    case S::proxyDetection: return proxyDetection(ip, reply);
    case S::companyLookup: return companyLookup(ip, reply);
  }
  return std::nullopt;
}

IpQualityLevel ipQualityLevel(const IpQuality& q) {
  // Tested first, so a Tor exit in a hosting network is risky, not normal. Proxy and VPN flags do
  // not affect the verdict.
  if (q.isTor || q.isAbuser) return IpQualityLevel::risky;
  return q.type == IpType::hosting ? IpQualityLevel::normal : IpQualityLevel::good;
}

QString ipQualityToSql(const IpQuality& q) { return jsonText(ipQualityToJson(q)); }

}  // namespace ks::features
