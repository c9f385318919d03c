#include "tun.h"
#include "cidr.h"
#include "platform/base/salvage.h"
#include "platform/base/background.h"

namespace ks {

namespace tun_codec {
int64_t readTunMtu(const Json& j) {
  const int64_t n = codec::truncInt(j);
  if (n <= 0) return 9000;
  if (n < 1280) return 1280;
  if (n > 65535) return 65535;
  return n;
}
QString readTunCongestion(const Json& j) {
  QString s = JsonCodec<QString>::read(j);
  return s.isEmpty() ? QStringLiteral("cubic") : s;
}
}  // namespace tun_codec

Tun Tun::safeFormJson(const std::optional<Json>& json) {
  if (!json || json->is_null()) return Tun{};
  return decodeSalvaging<Tun>(QStringLiteral("tun config"), *json, [](const Json& j) { return Tun::fromJson(j); });
}

ProfileTun ProfileTun::safeFromJson(const Json& json) {
  return decodeSalvaging<ProfileTun>(QStringLiteral("tun override"), json,
                                     [](const Json& j) { return ProfileTun::fromJson(j); });
}

Json Tun::coreJson() const {
  const Json all = toJson();
  Json out = Json::object();
  out["enable"] = all["enable"];
  out["device"] = all["device"];
  out["stack"] = all["stack"];
  out["auto-route"] = true;
  return out;
}

const QStringList& privateAddressRanges() {
  static const QStringList ranges{"0.0.0.0/8",      "10.0.0.0/8",     "127.0.0.0/8",        "169.254.0.0/16",
                                  "172.16.0.0/12",  "192.168.0.0/16", "224.0.0.0/4",        "255.255.255.255/32",
                                  "fc00::/7",       "fe80::/10",      "ff00::/8"};
  return ranges;
}

QStringList Tun::excludedRoutes(bool bypassPrivate) const {
  QStringList out = routeExcludeAddress;
  if (bypassPrivate) out += privateAddressRanges();
  return out;
}

QStringList Tun::vpnRouteAddressNow(bool bypassPrivate) const {
  const QStringList excluded = excludedRoutes(bypassPrivate);
  if (routeAddress.isEmpty() && excluded.isEmpty()) return {};
  return subtractCidrs(routeAddress, excluded);
}

QFuture<QStringList> Tun::vpnRouteAddress(bool bypassPrivate) const {
  return runInBackground([t = *this, bypassPrivate] { return t.vpnRouteAddressNow(bypassPrivate); });
}

namespace {
std::optional<int64_t> parseRangeInt(QString piece) {
  piece.remove(QLatin1Char('[')).remove(QLatin1Char(']')).remove(QLatin1Char(' '));
  if (piece.isEmpty()) return std::nullopt;
  bool ok = false;
  int64_t v = 0;
  // Only the lower-case prefix marks hexadecimal; "0X1F" is not a number.
  if (piece.startsWith(QLatin1String("0x"))) {
    const QString hex = piece.mid(2);
    if (hex.isEmpty()) return std::nullopt;
    for (QChar c : hex)
      if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))) return std::nullopt;
    v = hex.toLongLong(&ok, 16);
  } else {
    QString digits = piece.startsWith(QLatin1Char('+')) ? piece.mid(1) : piece;
    if (digits.isEmpty()) return std::nullopt;
    for (QChar c : digits)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    v = digits.toLongLong(&ok, 10);
  }
  if (!ok || v < 0) return std::nullopt;
  return v;
}
}  // namespace

std::optional<QList<int64_t>> parseRanges(const QString& text) {
  if (text == QLatin1String("*")) return std::nullopt;
  QString t = text;
  t.replace(QLatin1Char(','), QLatin1Char('/'));
  const QStringList parts = t.split(QLatin1Char('/'));
  if (parts.size() > 28) return std::nullopt;
  QList<int64_t> out;
  for (const QString& raw : parts) {
    const QString part = raw.trimmed();
    if (part.isEmpty()) continue;
    const QStringList pieces = part.split(QLatin1Char('-'));
    if (pieces.size() > 2) return std::nullopt;
    for (const QString& piece : pieces) {
      auto v = parseRangeInt(piece);
      if (!v) return std::nullopt;
      out << *v;
    }
  }
  if (out.isEmpty()) return std::nullopt;
  return out;
}

QStringList formJsonPorts(const std::optional<Json>& list) {
  QStringList out;
  if (!list || !list->is_array()) return out;
  for (const auto& e : *list) {
    if (e.is_string()) out << toQ(e.get_ref<const std::string&>());
    else if (e.is_number_float()) out << realText(e.get<double>());
    else out << toQ(e.dump());
  }
  return out;
}

}  // namespace ks
