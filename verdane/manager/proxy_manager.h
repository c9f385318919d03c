#pragma once
// The manager that keeps the operating system's proxy setting in line with the derived proxy
// state: it waits for the start-up recovery of a proxy left on by a process that died, applies each
// new state through the serial system-proxy queue, keeps the stale-proxy marker while the setting
// is the app's, and re-applies the setting on the guard's period. It draws nothing.
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/app_state.h"
#include <functional>
#include <qcoro/qcorotask.h>

namespace ks {

// What the proxy manager drives. The start-up object hands in the system-proxy queue and the
// stale-proxy marker of the native bridge; tests hand in recorders.
struct SystemProxyPort {
  // Stops the system proxy (the library puts the user's setting back), removes the marker and
  // flushes the DNS cache when the marker of an abnormal exit is there; never throws.
  std::function<QCoro::Task<void>()> recoverFromAbnormalExit;
  // Queues one change of the system setting; completes when that step ran (failures are logged
  // by the queue).
  std::function<QCoro::Task<void>(ProxyState)> apply;
  // The marker that the setting is the app's: written while on, deleted otherwise.
  std::function<QCoro::Task<void>()> markProxyActive;
  std::function<QCoro::Task<void>()> clearProxyMarker;
  // Closes the queue at exit: the final stop behind every change; later applies do nothing.
  std::function<QCoro::Task<void>()> close;
  // Flushes the system's DNS cache after the proxy went off; errors are ignored.
  std::function<QCoro::Task<void>()> flushSystemDnsCache;
};

SystemProxyPort* requireSystemProxyPort(sc::Ref ref);
// Overridden by the start-up object; reading it without an override fails.
inline constexpr sc::Provider<SystemProxyPort*> systemProxyPortProvider{"systemProxyPortProvider", sc::keepAlive,
                                                                        &requireSystemProxyPort};

// The production port: the process-wide system-proxy queue of the native library and the
// stale-proxy marker at `markerPath`.
SystemProxyPort nativeSystemProxyPort(const QString& markerPath);

// The guard's period for a configured duration: 5 to 600 seconds.
int64_t proxyGuardIntervalSeconds(int64_t configured);

class ProxyManager : public tk::StatefulView {
 public:
  explicit ProxyManager(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ks
