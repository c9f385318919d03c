/*
 * Keeps a provider's settings as optional fields, so that unset stays distinct from false or zero
 * both in the stored record and in what `definition()` writes for the engine.
 */
#pragma once
// Per-provider options of a custom profile: health check, name filters and proxy override.
#include "codecs.h"
#include "config_enums.h"
#include "platform/base/record.h"

namespace ks {

// A public HTTP connectivity-check address that answers 204.
const QString& defaultHealthCheckUrl();

// An instance equal to a default-constructed one means no health check: `definition()` then leaves
// the section out. A field added here must therefore start unset, or the section would appear for
// untouched providers.
struct ProviderHealthCheck {
  std::optional<QString> url;
  std::optional<int64_t> interval;
  std::optional<int64_t> timeout;
  std::optional<bool> lazy;
  std::optional<QString> expectedStatus;
  KS_RECORD(ProviderHealthCheck, KS_F(url), KS_F(interval).codec(&codec::optTruncInt, &codec::writeOptInt),
            KS_F(timeout).codec(&codec::optTruncInt, &codec::writeOptInt), KS_F(lazy),
            KS_F(expectedStatus).key("expected-status"))
};

struct ProviderOverride {
  std::optional<QString> additionalPrefix;
  std::optional<QString> additionalSuffix;
  std::optional<bool> udp;
  // Unset leaves the key out of the engine entry, while false is written as false.
  std::optional<bool> skipCertVerify;
  std::optional<IpVersion> ipVersion;
  KS_RECORD(ProviderOverride, KS_F(additionalPrefix).key("additional-prefix"),
            KS_F(additionalSuffix).key("additional-suffix"), KS_F(udp), KS_F(skipCertVerify).key("skip-cert-verify"),
            KS_F(ipVersion).key("ip-version"))
};

struct ProxyProviderOptions {
  ProviderHealthCheck healthCheck;
  std::optional<QString> filter;
  std::optional<QString> excludeFilter;
  ProviderOverride proxyOverride;
  // Stays in the stored record; `definition()` does not pass it to the engine.
  std::optional<QStringList> memberLayout;
  KS_RECORD(ProxyProviderOptions, KS_F(healthCheck).key("health-check"), KS_F(filter),
            KS_F(excludeFilter).key("exclude-filter"), KS_F(proxyOverride).key("override"),
            KS_F(memberLayout))

  // The options as engine provider keys (possibly empty).
  Json definition() const;
};

}  // namespace ks
