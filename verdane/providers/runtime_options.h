#pragma once
// What should be in force while the proxy runs: whether it runs and is paused on an excluded
// Wi-Fi, the system proxy and its guard, and the core status as the dashboard shows it (a
// connecting core stays on screen long enough to be read).
#include "platform/state/container.h"
#include "verdane/models/app/app_state.h"

namespace ks {

// The run clock runs.
bool isStart(sc::Ref ref);
inline constexpr sc::Provider<bool> isStartProvider{"isStartProvider", sc::autoDispose, &isStart};

// On an excluded Wi-Fi, read only with the permission to know the network's name.
bool suspendOf(bool ssidPermitted, const std::optional<QString>& ssid, const QStringList& excluded);
bool suspend(sc::Ref ref);
inline constexpr sc::Provider<bool> suspendProvider{"suspendProvider", sc::autoDispose, &suspend};

// The system proxy as the proxy manager applies it.
ProxyState proxyState(sc::Ref ref);
inline constexpr sc::Provider<ProxyState> proxyStateProvider{"proxyStateProvider", sc::autoDispose, &proxyState};

// How the proxy guard re-applies the system proxy.
struct ProxyGuardParams {
  int64_t port = 0;
  QStringList bypassDomain;
  int64_t interval = 0;  // seconds, 5..600
  KS_RECORD(ProxyGuardParams, KS_F(port), KS_F(bypassDomain), KS_F(interval))
};
// None while the proxy is stopped or the system proxy or its guard is off.
std::optional<ProxyGuardParams> proxyGuardParams(sc::Ref ref);
inline constexpr sc::Provider<std::optional<ProxyGuardParams>> proxyGuardParamsProvider{
    "proxyGuardParamsProvider", sc::autoDispose, &proxyGuardParams};

// The core status with "connecting" held for at least 1.5 s; "disconnected" shows at once.
class HeldCoreStatus final : public sc::Notifier<CoreStatus> {
 public:
  static constexpr rt::Millis kHold{1500};
  CoreStatus build(sc::Ref ref) override;

 private:
  void follow(CoreStatus status);
  rt::Timer hold_;
};
inline constexpr sc::NotifierProvider<HeldCoreStatus> heldCoreStatusProvider{"heldCoreStatusProvider",
                                                                             sc::autoDispose};

}  // namespace ks
