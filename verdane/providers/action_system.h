#pragma once
// The system action: the tray's check boxes, the local IP refresh, saving the preferences, what
// closing the window means, and the one bounded exit sequence of the app.
#include "platform/base/async.h"
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include "verdane/models/app/app_config.h"
#include "verdane/models/app/app_state.h"
#include "verdane/models/app/core_records.h"

namespace ks::desktop {
class Window;
}

namespace ks {

// The desktop parts the system action drives. Start-up installs the window, tray, boot guard,
// system-proxy queue, preference store and core; the default has no window, tray or queue and
// closes the core service.
class SystemPorts {
 public:
  virtual ~SystemPorts() = default;
  virtual bool hasWindow() const = 0;
  // The window service; none without a window.
  virtual desktop::Window* desktopWindow() { return nullptr; }
  virtual QCoro::Task<void> hideWindow() = 0;
  // The window's restorable geometry over `current`; none while it cannot be read reliably.
  virtual QCoro::Task<std::optional<WindowProps>> captureNormalGeometry(WindowProps current) = 0;
  // Ends the process (releasing the single-instance lock first).
  virtual void forceExit() = 0;
  // A tray exists on this desktop (its updates are attempted).
  virtual bool hasTray() const = 0;
  // The tray's icon is on screen now: only then can a hidden window be brought back.
  virtual bool isTrayShown() const = 0;
  virtual QCoro::Task<void> updateTray(std::optional<Traffic> latest, TrayState state) = 0;
  virtual QCoro::Task<void> shutdownTray() = 0;
  virtual QCoro::Task<void> closeBootGuard() = 0;
  virtual bool hasSystemProxyQueue() const = 0;
  // Queues the final system-proxy stop behind every earlier change.
  virtual QCoro::Task<void> closeSystemProxyQueue() = 0;
  virtual void clearProxyMarker() = 0;
  virtual QCoro::Task<void> flushSystemDnsCache() = 0;
  virtual QCoro::Task<std::optional<QString>> localIpAddress() = 0;
  // True while the store action clears the app's data.
  virtual bool isClearingData() const = 0;
  // Writes the settings record now.
  virtual QCoro::Task<void> saveConfig(Config config) = 0;
  // Closes the core (idempotent).
  virtual rt::Future<void> closeCore() = 0;
};
SystemPorts* defaultSystemPorts(sc::Ref ref);
inline constexpr sc::Provider<SystemPorts*> systemPortsProvider{"systemPortsProvider", sc::keepAlive,
                                                                &defaultSystemPorts};

// Runs the exit steps once, in order, under a watchdog that ends the process regardless.
// Owned by the system action; the steps are bound to it.
class SystemExitCoordinator {
 public:
  using Step = std::function<QCoro::Task<void>()>;
  SystemExitCoordinator(rt::Millis watchdog, Step closeWindow, Step closeCore, Step exitApplication);
  // The one exit run; later calls share it. The cleanup runs first.
  rt::Future<void> exit(Step cleanup);
  bool started() const { return exitFuture_.has_value(); }

 private:
  QCoro::Task<void> run(Step cleanup);
  rt::Future<void> exitApplicationOnce();

  rt::Millis watchdog_;
  Step closeWindow_, closeCore_, exitApplication_;
  std::optional<rt::Future<void>> exitFuture_;
  std::optional<rt::Future<void>> exitApplicationFuture_;
  rt::Timer watchdogTimer_;
};

// Owned by its provider; owns the exit coordinator once exit was asked for.
class SystemAction final : public sc::Notifier<Unit> {
 public:
  static constexpr rt::Millis kWatchdog{8000};
  static constexpr rt::Millis kTrayShutdownBound{400};
  static constexpr rt::Millis kCleanupBound{800};
  static constexpr rt::Millis kCoreCloseBound{2800};

  Unit build(sc::Ref) override { return {}; }

  // Refreshes the tray; failures are logged.
  QCoro::Task<void> updateTray();
  // The tray's check boxes: each flips one setting and leaves the rest.
  void updateAutoLaunch();
  void updateSystemProxy();
  void updateTun();
  void updateLocalIpDebounced();
  // Publishes the local address; only the newest of overlapping runs publishes.
  QCoro::Task<void> updateLocalIp();
  // Hides (minimize-on-exit, or allowExit false) after saving the preferences; else exits.
  QCoro::Task<void> handleClose(bool allowExit = true);
  QCoro::Task<void> savePreferences();
  // The same after a short quiet time (a minimised window), not scheduled while the data is
  // cleared; failures are logged.
  void savePreferencesDebounce();
  QCoro::Task<void> closeWindow() { co_return; }
  QCoro::Task<void> closeCore();
  QCoro::Task<void> exitApplication();
  QCoro::Task<void> cleanupExitResources();
  // Starts the exit on first use; every call shares the one run.
  rt::Future<void> handleExit();
  bool isExiting() const { return exitCoordinator_ && exitCoordinator_->started(); }

 private:
  QCoro::Task<void> savePreferencesSafely();
  QCoro::Task<void> settleStorage();
  SystemPorts& ports() const { return *ref().read(systemPortsProvider); }

  std::unique_ptr<SystemExitCoordinator> exitCoordinator_;
  int64_t localIpGeneration_ = 0;
};
inline constexpr sc::NotifierProvider<SystemAction> systemActionProvider{"systemActionProvider", sc::keepAlive};

// Waits for the future at most `bound`; its failure and a time-out are swallowed.
QCoro::Task<void> bounded(rt::Future<void> future, rt::Millis bound);

}  // namespace ks
