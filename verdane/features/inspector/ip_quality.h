#pragma once
// Reading the six IP-information services: where each is asked, how its reply becomes one
// IpQuality, the verdict of a result and its stored JSON form. Pure functions.
#include "platform/base/errors.h"
#include "platform/base/json.h"
#include "verdane/models/app/app_enums.h"
#include "verdane/models/app/ip_info.h"
#include <QUrl>
#include <array>
#include <optional>

namespace ks::features {

// The answer of one service. `inferred`: the service stated no network type and residential was
// assumed because it flagged neither hosting nor mobile.
struct IpQualityAnswer {
  bool inferred = false;
  IpQuality quality;
};

// Why one service's query gave no usable answer.
class IpQualitySourceFailure : public AppException {
 public:
  explicit IpQualitySourceFailure(IpQualitySourceStatus status)
      : AppException(QStringLiteral("ipQualitySource"), enumName(status)), status_(status) {}
  IpQualitySourceStatus status() const { return status_; }

 private:
  IpQualitySourceStatus status_;
};

// Whether a source may be asked over the scheme: https for all; plain http for geoLookup too, whose
// free service serves nothing else.
bool ipQualityAllowsScheme(IpQualitySource source, const QString& scheme);

// Where the services live: one base (scheme, host, optional port and path prefix) per source.
struct IpQualityHosts {
  std::array<QString, 6> bases;
  // The services' own hosts: over HTTPS, geoLookup's over plain HTTP.
  static IpQualityHosts real();
  // The settings: KESTROVA_IPQ_<SOURCE> (KESTROVA_IPQ_ADDRESS_ECHO, _GEO_LOOKUP, _RISK_LOOKUP,
  // _PRIVACY_LOOKUP, _PROXY_DETECTION, _COMPANY_LOOKUP) for one service, else KESTROVA_IPQ_BASE
  // for all six (a loopback stand-in), else the service's own host. A value that is not an
  // address with a host over a scheme the service allows keeps the default host and is logged.
  static IpQualityHosts fromEnvironment();
  // All six at one base ("https://127.0.0.1:8443/probe"); a trailing "/" is dropped. Throws
  // FormatError for anything but an https address with a host.
  static IpQualityHosts at(const QString& base);
  // The name of a source's setting ("KESTROVA_IPQ_GEO_LOOKUP").
  static QString settingName(IpQualitySource source);
  // The request address of a source for the address looked up (percent-encoded into it).
  QUrl urlOf(IpQualitySource source, const QString& ip) const;
};

// An IPv4 address in dotted-quad form or an IPv6 address, and nothing else (no port, brackets,
// zone or spaces): only such a text is ever sent to the services.
bool isIpLiteral(const QString& text);

// An autonomous system number: a JSON integer as it is, the first run of digits of a text,
// anything else none.
std::optional<int64_t> ipQualityAsn(const Json& value);
// The network type a service states by name (exact): "isp", "business" and its kin, "hosting".
std::optional<IpType> ipQualityDeclaredType(const Json& value);

// Reads one service's reply object. None: the reply states no network type (noType). Throws
// IpQualitySourceFailure when the reply itself says the service did not answer (another
// address seen, a failed or denied status).
std::optional<IpQualityAnswer> readIpQualityReply(IpQualitySource source, const QString& ip, const Json& reply);

// Risky for Tor exits and known abusers; otherwise good, and normal for hosting networks.
IpQualityLevel ipQualityLevel(const IpQuality& q);

// The JSON text of the database row.
QString ipQualityToSql(const IpQuality& q);

}  // namespace ks::features
