/*
 * Converts geo resource names and builds the shared rule target lists. Each list is a
 * function-local static made on first use, so one list can be built from another without depending
 * on start-up order.
 */
#include "config_enums.h"

namespace ks {

GeoResource geoResourceFromJson(const QString& text) {
  if (text == QLatin1String("mmdb")) return GeoResource::MMDB;
  if (text == QLatin1String("asn")) return GeoResource::ASN;
  // Both spellings are accepted on reading. Matching is case-sensitive, so "GEOIP" is rejected.
  if (text == QLatin1String("geo-ip") || text == QLatin1String("geoip")) return GeoResource::GEOIP;
  if (text == QLatin1String("geo-site") || text == QLatin1String("geosite")) return GeoResource::GEOSITE;
  throw ArgumentError(QStringLiteral("Invalid geo resource"), Json{{"value", text.toStdString()}, {"name", "value"}});
}

QString geoResourceUpdatingKey(GeoResource r) { return QStringLiteral("geo_resource_") + enumName(r); }

namespace RuleTargets {
const QStringList& baseTargetNames() {
  static const QStringList names = [] {
    QStringList out;
    // Follows the enum itself, so a new RuleTarget member appears in both name lists and both sets
    // without a change here.
    for (auto t : enumValues<RuleTarget>()) out << enumWire(t);
    return out;
  }();
  return names;
}
const QStringList& ruleTargetNames() {
  // GLOBAL is appended here because it is no RuleTarget member; baseTargetNames leaves it out.
  static const QStringList names = baseTargetNames() + QStringList{QStringLiteral("GLOBAL")};
  return names;
}
const OrderedSet<QString>& ruleTargets() {
  static const OrderedSet<QString> set(ruleTargetNames().begin(), ruleTargetNames().end());
  return set;
}
const OrderedSet<QString>& baseTargets() {
  static const OrderedSet<QString> set(baseTargetNames().begin(), baseTargetNames().end());
  return set;
}
}  // namespace RuleTargets

}  // namespace ks
