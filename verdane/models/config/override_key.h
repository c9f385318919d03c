#pragma once
// Override keys: a set of keys selects the entries of a settings section that take effect.
// Every key enumeration is a KS_ENUM whose wire text is the key ("mtu", "sniff.HTTP").
#include "config_enums.h"
#include "platform/base/json_codec.h"
#include "verdane/common/yaml/yaml.h"
#include <functional>
#include <optional>

namespace ks {

enum class GeneralOverrideKey { testUrl, unifiedDelay, tcpConcurrent, ipv6, geodataLoader };
KS_ENUM(GeneralOverrideKey, KS_EW(testUrl, "test-url"), KS_EW(unifiedDelay, "unified-delay"),
        KS_EW(tcpConcurrent, "tcp-concurrent"), KS_EW(ipv6, "ipv6"), KS_EW(geodataLoader, "geodata-loader"))

enum class TunOverrideKey {
  mtu, congestionController, strictRoute, routeAddress, routeExcludeAddress, dnsHijack, udpTimeout,
  disableIcmpForwarding, gso, includeInterface, excludeInterface, includeUid, excludeUid, excludeSrcPort,
  excludeDstPort
};
KS_ENUM(TunOverrideKey, KS_EW(mtu, "mtu"), KS_EW(congestionController, "congestion-controller"),
        KS_EW(strictRoute, "strict-route"), KS_EW(routeAddress, "route-address"),
        KS_EW(routeExcludeAddress, "route-exclude-address"), KS_EW(dnsHijack, "dns-hijack"),
        KS_EW(udpTimeout, "udp-timeout"), KS_EW(disableIcmpForwarding, "disable-icmp-forwarding"), KS_EW(gso, "gso"),
        KS_EW(includeInterface, "include-interface"), KS_EW(excludeInterface, "exclude-interface"),
        KS_EW(includeUid, "include-uid"), KS_EW(excludeUid, "exclude-uid"), KS_EW(excludeSrcPort, "exclude-src-port"),
        KS_EW(excludeDstPort, "exclude-dst-port"))

namespace OverrideKey {

template <DescribedEnum E> QString wireKey(E k) { return enumWire(k); }
// Text before the first ".", or none.
template <DescribedEnum E> std::optional<QString> parent(E k) {
  const QString w = enumWire(k);
  const qsizetype dot = w.indexOf(QLatin1Char('.'));
  if (dot < 0) return std::nullopt;
  return w.left(dot);
}
// Text after the first "."; the whole key without one.
template <DescribedEnum E> QString field(E k) {
  const QString w = enumWire(k);
  const qsizetype dot = w.indexOf(QLatin1Char('.'));
  return dot < 0 ? w : w.mid(dot + 1);
}

// A JSON array of wire keys; unknown and non-text elements are skipped, repeats count once.
template <DescribedEnum E> OrderedSet<E> setFromJson(const Json& j) {
  if (!j.is_array()) throwJsonKind("a list", j);
  OrderedSet<E> out;
  for (const auto& e : j) {
    if (!e.is_string()) continue;
    if (auto k = enumTryWire<E>(toQ(e.get_ref<const std::string&>()))) out.insert(*k);
  }
  return out;
}
template <DescribedEnum E> Json setToJson(const OrderedSet<E>& keys) {
  Json out = Json::array();
  for (E k : keys) out.push_back(enumWire(k).toStdString());
  return out;
}

// The selected entries of a section JSON, in the enumeration's order; dotted keys regrouped
// under their parent.
template <DescribedEnum E> Json overrideJson(const Json& section, const OrderedSet<E>& selected) {
  Json out = Json::object();
  for (E k : enumValues<E>()) {
    if (!selected.contains(k)) continue;
    const auto p = parent(k);
    if (!p) {
      const std::string key = wireKey(k).toStdString();
      auto it = section.find(key);
      out[key] = it == section.end() ? Json(nullptr) : *it;
      continue;
    }
    const std::string pk = p->toStdString();
    const std::string fk = field(k).toStdString();
    if (!out.contains(pk)) out[pk] = Json::object();
    auto pit = section.find(pk);
    Json v = nullptr;
    if (pit != section.end() && pit->is_object()) {
      auto fit = pit->find(fk);
      if (fit != pit->end()) v = *fit;
    }
    out[pk][fk] = v;
  }
  return out;
}

// Applies override text over `section` (changed in place). None when the text holds no
// document. Throws FormatError with the label in its message, or YamlSyntaxError.
template <DescribedEnum E>
std::optional<OrderedSet<E>> applyOverrideYaml(const QString& text, Json& section, const QString& label,
                                               const std::function<QString(const QString&)>& normalizeField = {}) {
  const Json doc = loadPlainYaml(text);
  if (doc.is_null()) return std::nullopt;
  if (!doc.is_object())
    throw FormatError(QStringLiteral("The override must be a map of ") + label + QStringLiteral(" keys"));
  QStringList parents;
  for (E k : enumValues<E>())
    if (auto p = parent(k); p && !parents.contains(*p)) parents << *p;
  Json working = Json::object();
  for (const auto& p : parents) {
    auto it = section.find(p.toStdString());
    working[p.toStdString()] = (it != section.end() && it->is_object()) ? *it : Json::object();
  }
  OrderedSet<E> touched;
  auto take = [&](const QString& path, const Json& value) {
    auto k = enumTryWire<E>(path);
    if (!k) throw FormatError(QStringLiteral("Unknown ") + label + QStringLiteral(" key: ") + path);
    touched.insert(*k);
    if (auto p = parent(*k)) working[p->toStdString()][field(*k).toStdString()] = value;
    else section[path.toStdString()] = value;
  };
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const QString name = toQ(it.key());
    if (!parents.contains(name)) {
      take(name, it.value());
      continue;
    }
    if (!it.value().is_object()) throw FormatError(name + QStringLiteral(" must be a map"));
    for (auto f = it.value().begin(); f != it.value().end(); ++f) {
      QString fieldName = toQ(f.key());
      if (normalizeField) fieldName = normalizeField(fieldName);
      take(name + QLatin1Char('.') + fieldName, f.value());
    }
  }
  for (auto it = working.begin(); it != working.end(); ++it) section[it.key()] = it.value();
  return touched;
}

}  // namespace OverrideKey

}  // namespace ks
