#pragma once
// TUN settings: the app-wide switch and routes (Tun) and the keys a profile may override
// (ProfileTun).
#include "codecs.h"
#include "config_enums.h"
#include "platform/base/record.h"
#include <QFuture>

namespace ks {

namespace tun_codec {
int64_t readTunMtu(const Json& j);          // truncated, then clamped
QString readTunCongestion(const Json& j);   // the empty text reads as "cubic"
}  // namespace tun_codec

struct Tun {
  bool enable = false;
  QString device = QStringLiteral("Kestrova");
  TunStack stack = TunStack::mips;
  QStringList routeAddress;
  int64_t mtu = 9000;
  QString congestionController = QStringLiteral("cubic");
  QStringList routeExcludeAddress;

  KS_RECORD(Tun, KS_F(enable), KS_F(device), KS_F(stack), KS_F(routeAddress).key("route-address"),
            KS_F(mtu).codec(&tun_codec::readTunMtu, &codec::writeInt),
            KS_F(congestionController).key("congestion-controller").codec(&tun_codec::readTunCongestion,
                                                                           &JsonCodec<QString>::write),
            KS_F(routeExcludeAddress).key("route-exclude-address"))

  // Absent gives the default; otherwise the salvaging reader, label "tun config".
  static Tun safeFormJson(const std::optional<Json>& json);

  // The part sent to the core: "enable", "device", "stack" and "auto-route": true.
  Json coreJson() const;
  // routeExcludeAddress, then the private ranges when bypassing private addresses.
  QStringList excludedRoutes(bool bypassPrivate) const;
  // The route list for the VPN (computed in a background worker).
  QFuture<QStringList> vpnRouteAddress(bool bypassPrivate) const;
  QStringList vpnRouteAddressNow(bool bypassPrivate) const;
};

struct ProfileTun {
  int64_t mtu = 9000;
  QString congestionController = QStringLiteral("cubic");
  bool strictRoute = false;
  QStringList routeAddress;
  QStringList routeExcludeAddress;
  QStringList dnsHijack{QStringLiteral("any:53")};
  int64_t udpTimeout = 300;
  bool disableIcmpForwarding = false;
  bool gso = false;
  QStringList includeInterface;
  QStringList excludeInterface;
  QList<int64_t> includeUid;
  QList<int64_t> excludeUid;
  QList<int64_t> excludeSrcPort;
  QList<int64_t> excludeDstPort;

  KS_RECORD(ProfileTun, KS_F(mtu).codec(&codec::truncInt, &codec::writeInt),
            KS_F(congestionController).key("congestion-controller"), KS_F(strictRoute).key("strict-route"),
            KS_F(routeAddress).key("route-address"), KS_F(routeExcludeAddress).key("route-exclude-address"),
            KS_F(dnsHijack).key("dns-hijack"), KS_F(udpTimeout).key("udp-timeout").codec(&codec::truncInt, &codec::writeInt),
            KS_F(disableIcmpForwarding).key("disable-icmp-forwarding"), KS_F(gso),
            KS_F(includeInterface).key("include-interface"), KS_F(excludeInterface).key("exclude-interface"),
            KS_F(includeUid).key("include-uid").codec(&codec::truncIntList, &codec::writeIntList),
            KS_F(excludeUid).key("exclude-uid").codec(&codec::truncIntList, &codec::writeIntList),
            KS_F(excludeSrcPort).key("exclude-src-port").codec(&codec::truncIntList, &codec::writeIntList),
            KS_F(excludeDstPort).key("exclude-dst-port").codec(&codec::truncIntList, &codec::writeIntList))

  // The salvaging reader, label "tun override".
  static ProfileTun safeFromJson(const Json& json);
};

// The eleven ranges kept out of the VPN routes when private addresses bypass it.
const QStringList& privateAddressRanges();

// Number-range text ("80,443/8000-8080"): the flat list of numbers, or none when invalid.
std::optional<QList<int64_t>> parseRanges(const QString& text);
// Port list items as texts (443 -> "443"); none gives an empty list.
QStringList formJsonPorts(const std::optional<Json>& list);

}  // namespace ks
