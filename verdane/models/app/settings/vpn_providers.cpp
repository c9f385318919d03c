/*
 * Derives the VPN options from the settings groups in asynchronous steps. Enabled modules are
 * merged into one set of network edits, these are joined with the user's TUN routes, and
 * vpnOptions combines the routes, the edits and the plain settings. Each step watches its inputs
 * before its first co_await, so the dependencies are registered however long the wait lasts, and
 * then takes the value from the provider's future.
 */
#include "verdane/models/app/settings/vpn_providers.h"
#include "verdane/models/app/settings/settings_providers.h"

namespace ks {

namespace {
// Checks against the growing list, so repeats within the added items are dropped too: A plus B, B,
// A gives A, B. The order of first appearance is kept.
void appendNew(QStringList& list, const QStringList& more) {
  for (const auto& v : more)
    if (!list.contains(v)) list << v;
}
}  // namespace

bool safeMode(sc::Ref) { return false; }

QCoro::Task<QList<EnabledMitmModule>> enabledMitmModules(sc::Ref) { co_return QList<EnabledMitmModule>{}; }

QCoro::Task<MitmNetwork> mitmModuleNetwork(sc::Ref ref) {
  ref.watch(enabledMitmModulesProvider);
  auto wait = ref.container().future(enabledMitmModulesProvider);
  const QList<EnabledMitmModule> modules = co_await std::move(wait);
  QList<MitmNetwork> networks;
  for (const auto& m : modules) networks << m.content.network;
  co_return MitmNetwork::merge(networks);
}

QCoro::Task<QStringList> vpnRouteAddress(sc::Ref ref) {
  ref.watch(mitmModuleNetworkProvider);
  // Only the two route lists count; other TUN changes do not recompute.
  Tun routes = ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) {
    // The other fields stay at their defaults, so two selections differ only when one of the route
    // lists does, and the worker below sees nothing else of the user's TUN settings.
    Tun t;
    t.routeAddress = p.tun.routeAddress;
    t.routeExcludeAddress = p.tun.routeExcludeAddress;
    return t;
  }));
  const bool bypassPrivate =
      ref.watch(sc::select(networkSettingProvider, [](const NetworkProps& n) { return n.bypassPrivateRoute; }));
  auto wait = ref.container().future(mitmModuleNetworkProvider);
  const MitmNetwork network = co_await std::move(wait);
  // Module routes join only a route list the user set up.
  if (!routes.routeAddress.isEmpty()) appendNew(routes.routeAddress, network.routeAddress);
  // Rebuilding from an empty list also removes repeats in the user's own exclusions. Module
  // exclusions are added even when the user has no route list.
  QStringList excluded;
  appendNew(excluded, routes.routeExcludeAddress);
  if (network.routeExcludeAddress) appendNew(excluded, network.routeExcludeAddress->values());
  routes.routeExcludeAddress = excluded;
  // The worker gets its own Tun and a captured bool, so it does not reach into provider state from
  // another thread.
  auto subtract = rt::inWorker([bypassPrivate](Tun t) { return t.vpnRouteAddressNow(bypassPrivate); }, routes);
  co_return co_await std::move(subtract);
}

QCoro::Task<VpnOptions> vpnOptions(sc::Ref ref) {
  // Selects just whether credentials exist; replacing one set with another does not change the
  // value.
  const bool authenticated = ref.watch(sc::select(
      networkSettingProvider, [](const NetworkProps& n) { return !n.authentication.credentials().isEmpty(); }));
  const auto bypass = ref.watch(
      sc::select(networkSettingProvider, [](const NetworkProps& n) { return sc::SelectValue<QStringList>{n.bypassDomain}; }));
  const int64_t mixedPort =
      ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.mixedPort; }));
  // Takes the whole Tun, so here, unlike in vpnRouteAddress, other TUN changes recompute too.
  const Tun tun = ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.tun; }));
  const VpnProps vpn = ref.watch(vpnSettingProvider);
  const bool safeMode = ref.watch(safeModeProvider);
  ref.watch(vpnRouteAddressProvider);
  ref.watch(mitmModuleNetworkProvider);
  auto waitNetwork = ref.container().future(mitmModuleNetworkProvider);
  const MitmNetwork network = co_await std::move(waitNetwork);
  // Without a module edit the user's bypass list passes through unchanged.
  QStringList bypassDomain = network.bypassDomain ? network.bypassDomain->applyTo(bypass.value) : bypass.value;
  auto waitRoutes = ref.container().future(vpnRouteAddressProvider);
  QStringList routes = co_await std::move(waitRoutes);
  co_return VpnOptions::derive(vpn, authenticated, mixedPort, tun, safeMode, std::move(bypassDomain), std::move(routes));
}

}  // namespace ks
