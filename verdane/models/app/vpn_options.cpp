/*
 * Flattens the VPN settings, the TUN settings and the caller's two lists into one plain record.
 * Only the stack, MTU and congestion controller come from the TUN settings.
 */
#include "verdane/models/app/vpn_options.h"

namespace ks {

VpnOptions VpnOptions::derive(const VpnProps& vpn, bool authenticated, int64_t mixedPort, const Tun& tun, bool safeMode,
                              QStringList bypassDomain, QStringList routeAddress) {
  VpnOptions o;
  o.enable = vpn.enable && !safeMode;
  o.port = mixedPort;
  o.ipv6 = vpn.ipv6;
  o.dnsHijacking = vpn.dnsHijacking;
  o.accessControlProps = vpn.accessControlProps;
  o.allowBypass = vpn.allowBypass;
  // Any one of the three conditions is enough to keep the system proxy off; `enable` above ignores
  // `authenticated`.
  o.systemProxy = vpn.systemProxy && !authenticated && !safeMode;
  o.bypassDomain = std::move(bypassDomain);
  o.stack = enumName(tun.stack);
  o.routeAddress = std::move(routeAddress);
  o.mtu = tun.mtu;
  o.congestionController = tun.congestionController;
  return o;
}

}  // namespace ks
