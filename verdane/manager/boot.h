#pragma once
// Start-up of the app up to the root view, and the first-frame work after it: the single-instance
// lock on the data directory, the stored settings with their migration, the boot guard, the state
// container with the services' providers, the profiles and the locale. The object owns the lock,
// the services, the app-wide state and the container for the life of the app.
#include "platform/base/json.h"
#include "platform/state/container.h"
#include "verdane/manager/app_services.h"
#include "verdane/manager/connectivity.h"
#include "verdane/manager/proxy_manager.h"
#include "verdane/manager/tray_manager.h"
#include "verdane/providers/action_store.h"
#include <memory>
#include <optional>

namespace ks::storage {
class Preferences;
}
namespace ks::db {
class AppDatabase;
}
namespace ks::desktop {
class SingleInstanceLock;
class AutostartEntry;
class AutoLaunch;
class WindowHost;
}

namespace ks {

class GlobalState;
class DesktopSystemPorts;
class AppDialogs;
class HelperTunAuthorizer;
class ConfigSaver;
class AppLogFeed;
class DesktopBrightness;
struct Config;

// Clears the app's data (preferences, database, profiles; the rest of the data directory stays)
// through the given store and database; without a store (start-up failed before it opened one)
// through a store of its own, without a database only the files.
QCoro::Task<void> clearAppData(storage::Preferences* prefs, db::AppDatabase* database);

enum class BootRecovery { none, interruptedLaunch, crashDetected };

// What the boot guard decided; this system's guard always answers the `none` decision.
struct BootDecision {
  BootRecovery recovery = BootRecovery::none;
  int64_t failures = 0;
  std::optional<int64_t> profile;
  bool confirmed = false;
  std::optional<int64_t> exit;
  QString toString() const;
};

// Keeps no record: evaluate answers the fixed `none` decision, close does nothing.
class BootGuard {
 public:
  BootDecision evaluate(std::optional<int64_t> currentProfileId) const;
  void close() {}
};

enum class BootOutcome {
  ready,             // the container is built; run the root view
  anotherInstance,   // another process owns the data directory: nothing was read or written
};

class Bootstrap {
 public:
  // `systemProxy`: what the proxy manager drives (none: the native system-proxy queue and the
  // stale-proxy marker in the data directory). `forceExit` ends the process after the lock was
  // released (none: at once, exit code 0).
  explicit Bootstrap(AppServicesOptions options = {}, std::optional<SystemProxyPort> systemProxy = std::nullopt,
                     std::function<void()> forceExit = {});
  ~Bootstrap();
  Bootstrap(const Bootstrap&) = delete;
  Bootstrap& operator=(const Bootstrap&) = delete;

  // The autostart registration the setting drives, before init (none: the native entry when the
  // native library is loaded, else no autostart at all).
  void setAutostartEntry(std::shared_ptr<desktop::AutostartEntry> entry) { autostartEntry_ = std::move(entry); }

  // The main window's native functions, before init (none: the native library's window when it is
  // loaded, else no window).
  void setWindowHost(std::shared_ptr<desktop::WindowHost> host) { windowHost_ = std::move(host); }

  // What the app's screens give app state, before init: the dialogs that replace the log-only
  // ones, and overrides added to the container's (the screens' navigation table).
  void provideScreens(std::unique_ptr<AppDialogs> dialogs, std::vector<sc::Override> overrides);

  // The boot order. Throws the failing step's error (the caller shows the failure app).
  QCoro::Task<BootOutcome> init(int64_t osMajorVersion);

  // Valid after init answered ready.
  sc::Container& container() { return *container_; }
  AppServices& services() { return *services_; }
  GlobalState& globalState() { return *global_; }
  // The desktop's window, tray and system parts; null until init has built the container.
  DesktopSystemPorts* desktop() { return systemPorts_.get(); }
  // The preference store of the data directory; null until init has taken the lock.
  storage::Preferences* preferences() { return prefs_.get(); }
  const BootDecision& decision() const { return decision_; }
  // The stored "mixed-port" that the settings model rejected at this start, if any.
  const std::optional<Json>& mixedPortReset() const { return mixedPortReset_; }

  // The root view's first frame: the start-up work on the first call (which also arms the
  // automatic updates of profiles, resources and modules every kAutoUpdateInterval), a core
  // check afterwards.
  QCoro::Task<> attach();
  // Connects and initialises the core when the app is not initialised yet; never throws.
  QCoro::Task<> ensureCoreInitialized();

  // What an ended panel session shows after it was cleared (the sign-in page); until the shell
  // sets it the reset is only logged.
  void setShowLogin(std::function<void()> showLogin) { showLogin_ = std::move(showLogin); }

  // What both the "clear all data" action and the start-up error screen run, with whatever
  // start-up got as far as opening.
  QCoro::Task<void> clearAppData();

  // Closes the services (the core, then the database); the lock stays until the process ends.
  QCoro::Task<> close();
  // Drops the lock at once (before the process ends on a forced exit).
  void releaseLock();
  // Ends the process at once with exit code 0, the lock released first (the constructor's
  // `forceExit` stands in for the end).
  void exitNow();

 private:
  QCoro::Task<> initApp();
  QCoro::Task<> startCore();
  // Restores the setup status (the switch as it was) and marks the app initialised, in the order
  // the silent launch asks.
  QCoro::Task<> initSetupStatus();
  void markInitialized();
  // A preference store that could not be opened even empty: asks whether to delete it, then
  // exits (true).
  QCoro::Task<bool> handleFailedPreference();
  // A changed test URL (not its first value) refreshes the delays once the app is initialised.
  void listenEffectiveTestUrl();
  // Starts the three automatic updates side by side (start-up), or runs them one after another
  // and arms the next pass (the timer).
  void startAutoUpdates();
  QCoro::Task<> autoUpdatePass();
  void armAutoUpdate();
  // The autostart registration follows the setting (one change at a time); failures are logged.
  QCoro::Task<> updateAutostart(bool enabled);
  account::SessionReset::Steps sessionResetSteps();
  // Failures of the HTTP clients and of the core's requests read as the catalogue's sentences.
  static void installErrorTexts();

  AppServicesOptions options_;
  std::function<void()> forceExit_;
  std::function<void()> showLogin_;
  int64_t osMajorVersion_ = 0;
  std::unique_ptr<desktop::SingleInstanceLock> lock_;
  std::optional<SystemProxyPort> systemProxy_;
  ConnectivityPort connectivity_;
  StorePort store_;
  std::shared_ptr<desktop::WindowHost> windowHost_;
  std::unique_ptr<DesktopSystemPorts> systemPorts_;
  std::unique_ptr<storage::Preferences> prefs_;
  std::unique_ptr<AppServices> services_;
  std::unique_ptr<GlobalState> global_;
  std::unique_ptr<AppDialogs> dialogs_;
  std::unique_ptr<HelperTunAuthorizer> tunAuthorizer_;  // what the TUN switch asks before the core starts
  std::vector<sc::Override> screenOverrides_;
  std::unique_ptr<DesktopBrightness> brightness_;  // the desktop's light or dark mode, followed
  std::unique_ptr<sc::Container> container_;
  std::optional<int> remoteListen_;  // the container's listener on the remote configuration
  // Writes the settings 600 ms after the last change; lives as long as the container.
  std::unique_ptr<ConfigSaver> configSaver_;
  std::unique_ptr<AppLogFeed> logFeed_;  // the logger's lines into the in-app log list
  std::optional<sc::Subscription> testUrlListen_;
  std::shared_ptr<desktop::AutostartEntry> autostartEntry_;
  std::unique_ptr<desktop::AutoLaunch> autoLaunch_;  // none: no autostart on this desktop
  sc::Subscription autoLaunchListen_;                // the setting's changes, debounced
  rt::Timer autoUpdateTimer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // false once closed or destroyed
  BootGuard guard_;
  BootDecision decision_;
  std::optional<Json> mixedPortReset_;
};

// From the end of one automatic update pass to the start of the next.
inline constexpr rt::Millis kAutoUpdateInterval = 1200 * 1000;
// How long the autostart setting stays unchanged before the registration follows it.
inline constexpr rt::Millis kAutostartDebounce = 600;

// The log line of a second start; the caller then ends the process with exit code 0.
inline constexpr const char* kAnotherInstanceLine = "another instance owns the data directory, exiting";

}  // namespace ks
