#pragma once
// State providers derived from the settings for the VPN: safe mode, the enabled rewrite
// modules and their network edits, the TUN route list and the VPN options in force.
#include "platform/state/container.h"
#include "verdane/common/modules/mitm_module.h"
#include "verdane/models/app/vpn_options.h"

namespace ks {

// Whether the app runs in safe mode; start-up never turns it on.
bool safeMode(sc::Ref ref);
inline constexpr sc::Provider<bool> safeModeProvider{"safeModeProvider", sc::keepAlive, &safeMode};

// One enabled rewrite module: its parsed content and its name.
struct EnabledMitmModule {
  MitmModuleContent content;
  QString name;
  KS_RECORD(EnabledMitmModule, KS_F(content), KS_F(name))
};
// Modules never take part in the generated configuration, so the list is always empty.
QCoro::Task<QList<EnabledMitmModule>> enabledMitmModules(sc::Ref ref);
inline constexpr sc::FutureProvider<QList<EnabledMitmModule>> enabledMitmModulesProvider{
    "enabledMitmModulesProvider", sc::autoDispose, &enabledMitmModules};

// The merged network edits of the enabled modules.
QCoro::Task<MitmNetwork> mitmModuleNetwork(sc::Ref ref);
inline constexpr sc::FutureProvider<MitmNetwork> mitmModuleNetworkProvider{"mitmModuleNetworkProvider",
                                                                           sc::autoDispose, &mitmModuleNetwork};

// The TUN routes with the modules' additions, less the excluded (and, when bypassing, the
// private) ranges; the subtraction runs in a background worker.
QCoro::Task<QStringList> vpnRouteAddress(sc::Ref ref);
inline constexpr sc::FutureProvider<QStringList> vpnRouteAddressProvider{"vpnRouteAddressProvider", sc::keepAlive,
                                                                         &vpnRouteAddress};

// The VPN options from the VPN, network and TUN settings, safe mode and the route list.
QCoro::Task<VpnOptions> vpnOptions(sc::Ref ref);
inline constexpr sc::FutureProvider<VpnOptions> vpnOptionsProvider{"vpnOptionsProvider", sc::keepAlive, &vpnOptions};

}  // namespace ks
