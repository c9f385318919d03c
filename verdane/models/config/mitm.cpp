#include "mitm.h"

namespace ks {

Json MitmRules::list(MitmList kind) const {
  const Json* v = lists.find(kind);
  return v && v->is_array() ? *v : Json::array();
}

Json MitmRules::toJson() const {
  Json out = Json::object();
  for (MitmList k : enumValues<MitmList>()) out[enumWire(k).toStdString()] = list(k);
  return out;
}

const Json& mitmLimits() {
  static const Json limits = [] {
    Json j = Json::object();
    j["max-body-size"] = 4194304;
    j["body-buffer"] = 33554432;
    j["certificate-cache"] = 1024;
    j["script-concurrency"] = 4;
    j["script-memory"] = 268435456;
    j["capture-entries"] = 2000;
    j["capture-bytes"] = 67108864;
    return j;
  }();
  return limits;
}

Json Mitm::coreJson(const MitmRules& rules) const {
  Json j = toJson();
  for (const char* k : {"hostname", "decrypt-untrusted", "trusted-fingerprint", "capture", "capture-entries"}) j.erase(k);
  const Json r = rules.toJson();
  for (auto it = r.begin(); it != r.end(); ++it) j[it.key()] = it.value();
  j["h2"] = h2 || rules.h2;
  j["decrypt-tls"] = decryptUntrusted || trustedFingerprint.has_value();
  j["ca-fingerprint"] = decryptUntrusted ? std::string() : trustedFingerprint.value_or(QString()).toStdString();
  Json limits = mitmLimits();
  if (captureEntries) limits["capture-entries"] = *captureEntries;
  j["limits"] = limits;
  return j;
}

namespace {
Mitm withFront(const Mitm& m, const QString& host, bool exclude) {
  const QString negated = QStringLiteral("-") + host;
  QStringList next{exclude ? negated : host};
  for (const auto& e : m.hostname)
    if (e != host && e != negated) next << e;
  Mitm out = m;
  out.hostname = next;
  return out;
}
}  // namespace

Mitm Mitm::decryptingHost(const QString& host) const { return withFront(*this, host, false); }
Mitm Mitm::excludingHost(const QString& host) const { return withFront(*this, host, true); }
int64_t Mitm::captureLimit() const { return captureEntries.value_or(2000); }

}  // namespace ks
