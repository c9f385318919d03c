#include "sniffer.h"
#include "tun.h"
#include "platform/base/salvage.h"

namespace ks {

namespace sniffer_codec {
QStringList readPorts(const Json& j) {
  if (!j.is_array()) throwJsonKind("a list", j);
  return formJsonPorts(j);
}
}  // namespace sniffer_codec

Json SnifferConfig::ksWriteJson() const {
  Json j = Json::object();
  j["ports"] = codec::writeTextList(ports);
  if (overrideDest) j["override-destination"] = *overrideDest;
  return j;
}

Sniffer Sniffer::safeSnifferFromJson(const Json& json) {
  return decodeSalvaging<Sniffer>(QStringLiteral("sniffer config"), json,
                                  [](const Json& j) { return Sniffer::fromJson(j); });
}

const QString& defaultNtpServer() {
  static const QString server = QStringLiteral("time.cloudflare.com");
  return server;
}

Ntp Ntp::safeNtpFromJson(const Json& json) {
  return decodeSalvaging<Ntp>(QStringLiteral("ntp config"), json, [](const Json& j) { return Ntp::fromJson(j); });
}

namespace SnifferOverride {
SnifferConfig sniffOf(const Sniffer& s, SnifferOverrideKey key) {
  return s.sniff.value(OverrideKey::field(key), SnifferConfig{});
}

Sniffer withSniff(const Sniffer& s, SnifferOverrideKey key, const SnifferConfig& config) {
  Sniffer out = s;
  out.sniff.insert(OverrideKey::field(key), config);
  return out;
}

Json baseJson(const Sniffer& s) {
  Json j = s.toJson();
  Json sniff = Json::object();
  for (auto k : enumValues<SnifferOverrideKey>()) {
    if (!OverrideKey::parent(k)) continue;
    const QString f = OverrideKey::field(k);
    sniff[f.toStdString()] = s.sniff.value(f, SnifferConfig{}).toJson();
  }
  j["sniff"] = sniff;
  return j;
}

Json overrideJson(const Sniffer& s, const SnifferOverrideKeys& keys) {
  if (keys.isEmpty()) return Json::object();
  return OverrideKey::overrideJson(baseJson(s), keys);
}
QString overrideYaml(const Sniffer& s, const SnifferOverrideKeys& keys) { return writeYaml(overrideJson(s, keys)); }

std::pair<SnifferOverrideKeys, Sniffer> applyOverrideYaml(const Sniffer& s, const QString& text) {
  Json j = baseJson(s);
  auto touched = OverrideKey::applyOverrideYaml<SnifferOverrideKey>(text, j, QStringLiteral("sniffer"),
                                                                    [](const QString& f) { return f.toUpper(); });
  if (!touched) return {{}, s};
  return {*touched, Sniffer::fromJson(j)};
}
}  // namespace SnifferOverride

namespace NtpOverride {
Json overrideJson(const Ntp& n, const NtpOverrideKeys& keys) {
  if (keys.isEmpty()) return Json::object();
  return OverrideKey::overrideJson(n.toJson(), keys);
}
QString overrideYaml(const Ntp& n, const NtpOverrideKeys& keys) { return writeYaml(overrideJson(n, keys)); }
std::pair<NtpOverrideKeys, Ntp> applyOverrideYaml(const Ntp& n, const QString& text) {
  Json j = n.toJson();
  auto touched = OverrideKey::applyOverrideYaml<NtpOverrideKey>(text, j, QStringLiteral("NTP"));
  if (!touched) return {{}, n};
  return {*touched, Ntp::fromJson(j)};
}
}  // namespace NtpOverride

Json rawSniff(const Json& base) {
  if (base.is_object()) {
    auto s = base.find("sniff");
    if (s != base.end() && s->is_object() && !s->empty()) return *s;
    auto list = base.find("sniffing");
    if (list != base.end() && list->is_array()) {
      Json out = Json::object();
      auto ports = base.find("port-whitelist");
      for (const auto& e : *list) {
        const std::string name = QString::fromStdString(e.is_string() ? e.get<std::string>() : e.dump()).toUpper().toStdString();
        if (ports != base.end() && ports->is_array()) out[name] = Json{{"ports", *ports}};
        else out[name] = Json::object();
      }
      return out;
    }
  }
  return Json::object();
}

Json mergeSnifferOverride(const Json& base, const Json& override_) {
  Json out = base.is_object() ? base : Json::object();
  if (!override_.is_object()) return out;
  for (auto it = override_.begin(); it != override_.end(); ++it) {
    Json v = it.value();
    if (it.key() == "sniff" && v.is_object()) {
      QStringList names;
      for (auto p = v.begin(); p != v.end(); ++p) names << toQ(p.key()).toUpper();
      Json table = Json::object();
      const Json raw = rawSniff(base);
      for (auto p = raw.begin(); p != raw.end(); ++p)
        if (!names.contains(toQ(p.key()).toUpper())) table[p.key()] = p.value();
      for (auto p = v.begin(); p != v.end(); ++p) table[p.key()] = p.value();
      v = std::move(table);
    }
    out[it.key()] = std::move(v);
  }
  return out;
}

}  // namespace ks
