#pragma once
// MITM settings: which hosts the core decrypts, certificate options and in-memory capture.
#include "codecs.h"
#include "platform/base/record.h"

namespace ks {

enum class MitmList {
  hostname, urlRewrite, headerRewrite, bodyRewrite, mapLocal, requestBodyMock, clientSourceAddress,
  skipVerifyHostname, script
};
KS_ENUM(MitmList, KS_EW(hostname, "hostname"), KS_EW(urlRewrite, "url-rewrite"), KS_EW(headerRewrite, "header-rewrite"),
        KS_EW(bodyRewrite, "body-rewrite"), KS_EW(mapLocal, "map-local"), KS_EW(requestBodyMock, "request-body-mock"),
        KS_EW(clientSourceAddress, "client-source-address"),
        KS_EW(skipVerifyHostname, "skip-server-cert-verify-hostname"), KS_EW(script, "script"))

// The rule lists merged from the enabled modules (filled by the module engine): one JSON list
// per kind, plus the modules' h2 flag.
struct MitmRules {
  OrderedMap<MitmList, Json> lists;  // missing kinds are empty lists
  bool h2 = false;

  Json list(MitmList kind) const;
  // The nine lists under their wire names, in kind order; the flag is not written.
  Json toJson() const;
};

struct Mitm {
  bool enable = false;
  QStringList hostname;
  bool skipServerCertVerify = false;
  bool autoQuicBlock = true;
  bool h2 = false;
  bool decryptUntrusted = false;
  std::optional<QString> trustedFingerprint;
  bool capture = false;
  std::optional<int64_t> captureEntries;

  KS_RECORD(Mitm, KS_F(enable), KS_F(hostname), KS_F(skipServerCertVerify).key("skip-server-cert-verify"),
            KS_F(autoQuicBlock).key("auto-quic-block"), KS_F(h2), KS_F(decryptUntrusted).key("decrypt-untrusted"),
            KS_F(trustedFingerprint).key("trusted-fingerprint"), KS_F(capture),
            KS_F(captureEntries).key("capture-entries").codec(&codec::optTruncInt, &codec::writeOptInt))

  // The core's "mitm" section.
  Json coreJson(const MitmRules& rules) const;
  // Moves the host to the front (decrypting) or "-host" to the front (excluding), dropping the
  // other form.
  Mitm decryptingHost(const QString& host) const;
  Mitm excludingHost(const QString& host) const;
  int64_t captureLimit() const;
};

// The constant limits sent to the core, in order.
const Json& mitmLimits();

}  // namespace ks
