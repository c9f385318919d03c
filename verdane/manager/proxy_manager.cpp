/*
 * Keeps the system proxy setting in step with two providers: the derived proxy state and the guard
 * parameters. A state change or a guard tick spawns one coroutine, which waits for the shared
 * start-up recovery, sends the change through the port, then writes or clears the marker. The port
 * is a struct of functions; the native one joins the process-wide queue with a single cleanup
 * object.
 */
#include "verdane/manager/proxy_manager.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/state/state_binding.h"
#include "verdane/common/desktop/system_proxy.h"
#include "verdane/providers/runtime_options.h"
#include <algorithm>

namespace ks {

SystemProxyPort* requireSystemProxyPort(sc::Ref) {
  throw StateError(QStringLiteral("systemProxyPortProvider has no override"));
}

// The marker and DNS functions share ownership of one cleanup object, so it lives as long as a
// copy of any of them. The queue is held by plain pointer because it belongs to the process, not
// to the port.
SystemProxyPort nativeSystemProxyPort(const QString& markerPath) {
  desktop::SystemProxyQueue* queue = &desktop::systemProxyQueue();
  desktop::NetworkCleanup::Deps deps;
  deps.markerPath = markerPath;
  deps.backend = desktop::nativeSystemProxyBackend();
  auto cleanup = std::make_shared<desktop::NetworkCleanup>(std::move(deps));
  SystemProxyPort port;
  port.recoverFromAbnormalExit = [cleanup] { return cleanup->recoverFromAbnormalExit(); };
  port.apply = [queue](ProxyState state) { return queue->apply(std::move(state)); };
  port.markProxyActive = [cleanup]() -> QCoro::Task<void> {
    cleanup->markProxyActive();
    co_return;
  };
  port.clearProxyMarker = [cleanup] { return cleanup->clearProxyMarker(); };
  port.flushSystemDnsCache = [cleanup] { return cleanup->flushSystemDnsCache(); };
  port.close = [queue] { return queue->close(); };
  return port;
}

// For example, 2 becomes 5, 30 stays 30 and 900 becomes 600.
int64_t proxyGuardIntervalSeconds(int64_t configured) { return std::clamp<int64_t>(configured, 5, 600); }

namespace {

// One apply: after the recovery, the queued change, then the marker that matches it.
QCoro::Task<void> applyAfterRecovery(rt::Future<void> recovery, SystemProxyPort* port, ProxyState state) {
  co_await recovery;
  if (port->apply) co_await port->apply(state);
  // Both flags are needed: a started core with the system proxy switched off takes the other
  // branch and clears the marker.
  if (state.isStart && state.systemProxy) {
    if (port->markProxyActive) co_await port->markProxyActive();
  } else if (port->clearProxyMarker) {
    co_await port->clearProxyMarker();
  }
}

// Catching here lets the recovery future complete normally, so a failed recovery delays the
// applies waiting on it but does not stop them.
QCoro::Task<void> recover(SystemProxyPort* port) {
  try {
    if (port->recoverFromAbnormalExit) co_await port->recoverFromAbnormalExit();
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("stale system proxy recovery failed: ") + errorText(e), LogLevel::warning);
  }
}

class ProxyManagerState : public tk::State<ProxyManager> {
 public:
  void initState() override {
    sc::ListenOptions now;
    now.fireImmediately = true;  // the value at start counts as a change from none
    container_ = tk::ProviderScope::containerOf(context());
    if (!container_) return;
    port_ = container_->read(systemProxyPortProvider);
    // Every apply waits for this, so that the recovery's stop can never undo a start of ours.
    recovery_ = rt::toFuture(recover(port_));
    // The listener fires inside this call and reaches apply(), so the port and the recovery future
    // must be set before it.
    stateSub_ = container_->listen(
        proxyStateProvider,
        [this](const std::optional<ProxyState>& previous, const ProxyState& next) {
          if (previous && *previous == next) return;
          apply(next);
        },
        now);
    guardSub_ = container_->listen(
        proxyGuardParamsProvider,
        [this](const std::optional<std::optional<ProxyGuardParams>>& previous,
               const std::optional<ProxyGuardParams>& next) {
          // The outer optional is empty on the first call, when there is no earlier value; the
          // inner one is empty when no guard is wanted.
          if (previous && *previous == next) return;
          syncGuardTimer(next);
        },
        now);
  }

  // Applies already spawned still run on, as they hold their own copies of the recovery, the port
  // pointer and the state.
  void dispose() override {
    guard_.cancel();
    stateSub_ = {};
    guardSub_ = {};
  }

  tk::ViewPtr build(tk::BuildContext&) override { return view().child; }

 private:
  void apply(const ProxyState& state) {
    rt::spawn(applyAfterRecovery(recovery_, port_, state), QStringLiteral("system proxy apply"));
  }

  void syncGuardTimer(const std::optional<ProxyGuardParams>& params) {
    // The old timer goes first, so new parameters replace the period and at most one guard runs.
    guard_.cancel();
    guard_ = {};
    if (!params) return;
    // The interval is in seconds: 30 gives a period of 30000 ms. Each tick reads the state afresh,
    // so it re-applies the current setting and not the one from when the timer started.
    guard_ = rt::Timer::periodic(rt::Millis(params->interval * 1000), [this] {
      if (!mounted() || !container_->read(proxyGuardParamsProvider)) return;
      apply(container_->read(proxyStateProvider));
    });
  }

  sc::Container* container_ = nullptr;
  SystemProxyPort* port_ = nullptr;
  rt::Future<void> recovery_;
  sc::Subscription stateSub_, guardSub_;
  rt::Timer guard_;
};

}  // namespace

std::unique_ptr<tk::StateBase> ProxyManager::createState() const { return std::make_unique<ProxyManagerState>(); }

}  // namespace ks
