/*
 * Turns the stored options of one provider into the JSON object the engine reads, adding a section
 * only when something in it is set, so untouched options give an empty object.
 */
#include "proxy_provider.h"

namespace ks {

const QString& defaultHealthCheckUrl() {
  static const QString url = QStringLiteral("http://www.gstatic.com/generate_204");
  return url;
}

Json ProxyProviderOptions::definition() const {
  Json out = Json::object();
  ProviderHealthCheck hc = healthCheck;
  // An empty text counts as unset; clearing it on the copy lets the comparison below treat a
  // health check with nothing filled in as the default one, and the record stays as it was.
  if (hc.url && hc.url->isEmpty()) hc.url.reset();
  if (hc.expectedStatus && hc.expectedStatus->isEmpty()) hc.expectedStatus.reset();
  if (hc != ProviderHealthCheck{}) {
    Json h = Json::object();
    h["enable"] = true;
    // One set field is enough to get here: with only an interval of 300, the entry also carries
    // `enable` and the default address.
    h["url"] = hc.url.value_or(defaultHealthCheckUrl()).toStdString();
    if (hc.interval) h["interval"] = *hc.interval;
    if (hc.timeout) h["timeout"] = *hc.timeout;
    if (hc.lazy) h["lazy"] = *hc.lazy;
    if (hc.expectedStatus) h["expected-status"] = hc.expectedStatus->toStdString();
    out["health-check"] = h;
  }
  if (filter) out["filter"] = filter->toStdString();
  if (excludeFilter) out["exclude-filter"] = excludeFilter->toStdString();
  ProviderOverride ov = proxyOverride;
  if (ov.additionalPrefix && ov.additionalPrefix->isEmpty()) ov.additionalPrefix.reset();
  if (ov.additionalSuffix && ov.additionalSuffix->isEmpty()) ov.additionalSuffix.reset();
  if (ov != ProviderOverride{}) {
    Json o = Json::object();
    if (ov.additionalPrefix) o["additional-prefix"] = ov.additionalPrefix->toStdString();
    if (ov.additionalSuffix) o["additional-suffix"] = ov.additionalSuffix->toStdString();
    if (ov.udp) o["udp"] = *ov.udp;
    if (ov.skipCertVerify) o["skip-cert-verify"] = *ov.skipCertVerify;
    if (ov.ipVersion) o["ip-version"] = enumWire(*ov.ipVersion).toStdString();
    out["override"] = o;
  }
  return out;
}

}  // namespace ks
