/*
 * Derives from the run clock, the Wi-Fi name and the settings what the system proxy and its guard
 * should do, and steadies the core status for display. The free functions are provider bodies that
 * watch their inputs; the running flag feeds both the proxy state and the guard, the suspension
 * only the proxy state. The held status listens instead of watching, since its timer must live on
 * across status changes.
 */
#include "verdane/providers/runtime_options.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/models/app/settings/vpn_providers.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/runtime_wifi.h"
#include <algorithm>

namespace ks {

bool isStart(sc::Ref ref) {
  return ref.watch(sc::select(runTimeProvider, [](const std::optional<int64_t>& t) { return t.has_value(); }));
}

bool suspendOf(bool ssidPermitted, const std::optional<QString>& ssid, const QStringList& excluded) {
  // An unknown or empty name matches nothing, and the match is exact: "Cafe" in the list does not
  // pause the proxy on "cafe".
  if (!ssidPermitted || !ssid || ssid->isEmpty()) return false;
  return excluded.contains(*ssid);
}

bool suspend(sc::Ref ref) {
  const bool permitted = ref.watch(
      sc::select(locationPermissionsProvider, [](WifiSsidPermission p) { return p == WifiSsidPermission::granted; }));
  // Returns before the name is watched, so without the permission this provider does not depend on
  // it.
  if (!permitted) return false;
  const std::optional<QString> ssid = ref.watch(currentSSIDProvider);
  if (!ssid || ssid->isEmpty()) return false;
  return suspendOf(true, ssid, ref.watch(excludeSSIDsProvider));
}

ProxyState proxyState(sc::Ref ref) {
  const bool suspended = ref.watch(suspendProvider);
  const bool running = ref.watch(isStartProvider);
  const SystemProxySelectorState proxy = ref.watch(sc::select(networkSettingProvider, &SystemProxySelectorState::of));
  const int64_t port =
      ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.mixedPort; }));
  const sc::AsyncValue<MitmNetwork> network = ref.watch(mitmModuleNetworkProvider);
  ProxyState s;
  // A pause clears only this flag; the port and proxy settings below are filled in regardless.
  s.isStart = running && !suspended;
  s.systemProxy = proxy.systemProxy;
  s.pacScript = proxy.pacScript;
  s.port = port;
  // A loading or failed module network edits nothing.
  const bool loaded = network.isData() && network.valueOrNone() && network.valueOrNone()->bypassDomain;
  s.bassDomain = loaded ? network.valueOrNone()->bypassDomain->applyTo(proxy.bypassDomain) : proxy.bypassDomain;
  return s;
}

namespace {
struct GuardSettings {
  bool on = false;
  int64_t duration = 0;
  QStringList bypass;
  KS_RECORD(GuardSettings, KS_F(on), KS_F(duration), KS_F(bypass))
};
}  // namespace

std::optional<ProxyGuardParams> proxyGuardParams(sc::Ref ref) {
  if (!ref.watch(isStartProvider)) return std::nullopt;
  const GuardSettings g = ref.watch(sc::select(networkSettingProvider, [](const NetworkProps& n) {
    return GuardSettings{n.systemProxy && n.enableProxyGuard, n.proxyGuardDuration, n.bypassDomain};
  }));
  if (!g.on) return std::nullopt;
  ProxyGuardParams p;
  p.port = ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& c) { return c.mixedPort; }));
  p.bypassDomain = g.bypass;
  // A duration of 0 becomes 5, 900 becomes 600 and 30 stays.
  p.interval = std::clamp<int64_t>(g.duration, 5, 600);
  return p;
}

CoreStatus HeldCoreStatus::build(sc::Ref ref) {
  ref.onDispose([this] { hold_.cancel(); });
  ref.listen(coreStatusProvider, [this](const std::optional<CoreStatus>&, const CoreStatus& next) { follow(next); });
  return ref.read(coreStatusProvider);
}

void HeldCoreStatus::follow(CoreStatus status) {
  switch (status) {
    case CoreStatus::disconnected:
      // Left running, the old timer would cut the next hold short: connecting at 0 ms,
      // disconnected at 500 and connecting at 600 would end at 1500, after only 900 ms.
      hold_.cancel();
      setValue(CoreStatus::disconnected);
      return;
    case CoreStatus::connected:
      // A quick connect shows when the hold ends.
      if (!hold_.isActive()) setValue(CoreStatus::connected);
      return;
    case CoreStatus::connecting:
      // A repeated "connecting" does not restart a running hold, which counts from the first one.
      if (!hold_.isActive()) {
        // Disposal cancels the timer, so it never outlives this notifier.
        hold_ = rt::Timer::once(kHold, [this] {
          // Reads the status of this moment: connected at 400 ms shows at 1500, while a core still
          // connecting stays so and its later "connected" shows at once.
          if (mounted()) setValue(ref().read(coreStatusProvider));
        });
      }
      setValue(CoreStatus::connecting);
      return;
  }
}

}  // namespace ks
