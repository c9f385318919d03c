#pragma once
// The core action: connects the app to the core, initialises it, restarts it (bringing the proxy
// back) and tells it about network changes. It holds no state that views watch; it publishes
// through coreStatusProvider and coreStopReasonProvider.
#include "platform/base/async.h"
#include "platform/state/container.h"
#include "verdane/core/desktop/lifecycle.h"

namespace ks {

// Starts and restarts the core process; the core service in the app, a fake in tests.
class CoreLifecycleControl {
 public:
  virtual ~CoreLifecycleControl() = default;
  virtual QCoro::Task<core::CoreLifecycleResult> start() = 0;
  virtual QCoro::Task<core::CoreLifecycleResult> restart() = 0;
  // The core process runs and its pipe is connected.
  virtual bool isRunning() const = 0;
};
// The core service's lifecycle (coreServiceProvider); tests override it.
CoreLifecycleControl* serviceLifecycleControl(sc::Ref ref);
inline constexpr sc::Provider<CoreLifecycleControl*> coreLifecycleControlProvider{
    "coreLifecycleControlProvider", sc::keepAlive, &serviceLifecycleControl};

// Owned by its provider; concurrent callers share one connect, one ensure and one restart worker.
class CoreAction final : public sc::Notifier<Unit> {
 public:
  Unit build(sc::Ref) override { return {}; }

  // Connects at start-up; a failure marks the core stopped and shows its reason. Never throws.
  QCoro::Task<void> startCore();
  // Resolves when the core is connected and initialised.
  QCoro::Task<void> ensureConnectedAndInitialized();
  // Initialises the core, or refreshes groups and providers when it is initialised already.
  QCoro::Task<void> initCore();
  // Restarts the core process and brings the proxy back; false when the restart was superseded.
  QCoro::Task<bool> restartCore();
  // Tells a connected core that the system network changed; failures are only logged.
  QCoro::Task<void> reportNetworkChange();
  QCoro::Task<void> crash();

  // Counts every restart request (tests read it).
  int64_t restartRequests() const { return restartRequests_; }

 private:
  QCoro::Task<bool> connectCore();
  QCoro::Task<bool> runStart();
  QCoro::Task<bool> applyLifecycleResult(core::CoreLifecycleResult result, bool statusFirst);
  QCoro::Task<void> doEnsure();
  QCoro::Task<bool> runRestartWorker();
  void markStopped(std::exception_ptr error);

  int64_t restartRequests_ = 0;
  std::optional<rt::Future<bool>> restartFuture_;
  std::optional<rt::Future<bool>> connectFuture_;
  std::optional<rt::Future<void>> ensureFuture_;
};
inline constexpr sc::NotifierProvider<CoreAction> coreActionProvider{"coreActionProvider", sc::keepAlive};

}  // namespace ks
