#pragma once
// The VPN (TUN and system proxy) options derived from the settings, recorded by the setup as
// the options in force. Written with keys equal to the field names; never read back.
#include "verdane/models/app/app_settings.h"
#include "verdane/models/config/tun.h"

namespace ks {

struct VpnOptions {
  bool enable = false;
  int64_t port = 0;
  bool ipv6 = false;
  bool dnsHijacking = false;
  AccessControlProps accessControlProps;
  bool allowBypass = false;
  bool systemProxy = false;
  QStringList bypassDomain;
  QString stack;
  QStringList routeAddress;
  int64_t mtu = 0;
  std::optional<QString> congestionController;
  KS_RECORD(VpnOptions, KS_F(enable), KS_F(port), KS_F(ipv6), KS_F(dnsHijacking), KS_F(accessControlProps),
            KS_F(allowBypass), KS_F(systemProxy), KS_F(bypassDomain), KS_F(stack), KS_F(routeAddress), KS_F(mtu),
            KS_F(congestionController))

  // Safe mode turns the VPN and its system proxy off; proxy credentials (`authenticated`) turn
  // the system proxy off. `bypassDomain` is the network list with any module edit applied.
  static VpnOptions derive(const VpnProps& vpn, bool authenticated, int64_t mixedPort, const Tun& tun, bool safeMode,
                           QStringList bypassDomain, QStringList routeAddress);
};

}  // namespace ks
