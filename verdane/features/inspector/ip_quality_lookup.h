#pragma once
// The tiered IP-quality lookup: six services asked in four staggered tiers; the first one that
// states a network type wins, an answer whose type was only assumed is held as the fallback.
#include "platform/runtime/runtime.h"
#include "verdane/features/inspector/ip_quality.h"
#include "verdane/models/app/files/http_fetch.h"
#include <QList>

namespace ks::features {

// The next tier starts this long after the previous one (or once all earlier requests ended).
inline constexpr rt::Millis kIpQualityStaggerMs = 1000;
// Each request, body included, ends by then.
inline constexpr rt::Millis kIpQualityRequestBoundMs = 8000;

struct IpQualitySourceResult {
  IpQualitySource source = IpQualitySource::addressEcho;
  IpQualitySourceStatus status = IpQualitySourceStatus::failed;
  friend bool operator==(const IpQualitySourceResult&, const IpQualitySourceResult&) = default;
};

// Every service failed and none gave even an assumed type. The failures are in source order.
class IpQualityLookupException : public AppException {
 public:
  explicit IpQualityLookupException(QList<IpQualitySourceResult> sourceStatuses);
  const QList<IpQualitySourceResult>& sourceStatuses() const { return statuses_; }
  // "ident.me timeout, ip-api.com failed": each source's label and its status, for logs.
  QString summary() const;

 private:
  QList<IpQualitySourceResult> statuses_;
};

// Looks the address up with the app's general HTTP client (borrowed until the result settles
// and every request has ended). Cancelling the token aborts every request still in flight.
// Fails with IpQualityLookupException; at once, with every service failed and nothing sent, when
// `ip` is not an IP literal (isIpLiteral). Only https requests are sent, and geoLookup's plain http
// (ipQualityAllowsScheme).
rt::Future<IpQuality> lookupIpQuality(files::HttpClient& client, QString ip, files::CancelToken cancel,
                                      IpQualityHosts hosts = IpQualityHosts::real());

}  // namespace ks::features
