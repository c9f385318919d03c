/*
 * Brings the app up in two stages and takes it down again. The first stage takes the instance
 * lock, opens the settings, builds the services, migrates the stored data and creates the provider
 * container; the second, attach, needs that container and starts the window, the core, the saved
 * set-up and the repeating updates. Screens must be provided before the first stage, which copies
 * their overrides and the dialogs pointer. Late callbacks test a shared alive flag, and the init
 * provider records whether the set-up counts as done. Failures of side jobs are mostly logged so
 * that the start goes on.
 */
#include "verdane/manager/boot.h"
#include "platform/base/throw_stacks.h"
#include "platform/base/console_print.h"
#include "verdane/manager/app_log_feed.h"
#include "verdane/providers/setup_params.h"
#include "platform/base/background.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "platform/system/accent_color.h"
#include "tessel_ui/theme/code_font.h"
#include "tessel_ui/theme/emoji_font.h"
#include "hostlink/bridge.h"
#include "hostlink/platform.h"
#include "hostlink/wifi.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/common/desktop/system_proxy.h"
#include "verdane/common/desktop/system_services.h"
#include "verdane/common/desktop/window_signals.h"
#include "verdane/common/storage/migration.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/database/app_config_codec.h"
#include "verdane/database/app_database.h"
#include "verdane/database/app_migration_store.h"
#include "verdane/database/daos.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/core/desktop/helper_client.h"
#include "verdane/core/desktop/launch_policy.h"
#include "verdane/manager/app_color_schemes.h"
#include "verdane/manager/desktop_ports.h"
#include "verdane/manager/desktop_brightness.h"
#include "verdane/providers/action_view.h"
#include "verdane/manager/helper_authorizer.h"
#include "verdane/manager/window_manager.h"
#include "verdane/models/app/app_config.h"
#include "verdane/models/app/app_state.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/models/config/patch_config.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/config_service.h"
#include "verdane/common/panel/network_error.h"
#include "verdane/l10n/error_texts.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/binding.h"
#include "verdane/common/panel/download_clients.h"
#include "verdane/providers/account_services.h"
#include "verdane/providers/shared_panel.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/action_core.h"
#include "verdane/providers/action_mitm.h"
#include "verdane/providers/action_panel.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/action_proxy.h"
#include "verdane/providers/action_resources.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/action_store.h"
#include "verdane/providers/action_system.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/runtime_wifi.h"
#include "verdane/providers/state_global.h"
#include "verdane/providers/view_colors.h"
#include "platform/runtime/timing.h"
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QLocale>
#include <cstdio>
#include <qcoro/qcorofuture.h>
#include <unistd.h>

namespace ks {

namespace {

// A stored value as the user wrote it: a text without the JSON quotes, anything else in its JSON form.
QString storedValueText(const Json& v) {
  // A stored string "abc" is shown as abc, and a stored number 70000 as 70000.
  return QString::fromStdString(v.is_string() ? v.get<std::string>() : v.dump());
}

constexpr uint32_t kDefaultAccent = 0xFF007AFF;

QString recoveryName(BootRecovery r) {
  switch (r) {
    case BootRecovery::none: return QStringLiteral("none");
    case BootRecovery::interruptedLaunch: return QStringLiteral("interruptedLaunch");
    case BootRecovery::crashDetected: return QStringLiteral("crashDetected");
  }
  return {};
}

// Until the app shell puts its banners and dialogs in place, messages go to the log.
class LoggedDialogs final : public AppDialogs {
 public:
  // An empty message leaves no log line. Levels other than error and warning are logged as
  // information.
  void showBanner(const QString& message, BannerLevel level) override {
    if (message.isEmpty()) return;
    commonPrint().log(QStringLiteral("banner: ") + message,
                      level == BannerLevel::error ? LogLevel::error
                      : level == BannerLevel::warning ? LogLevel::warning
                                                      : LogLevel::info);
  }
  void showAlert(const QString& title, const QString& text) override {
    commonPrint().log(QStringLiteral("alert: ") + title + QStringLiteral(": ") + text, LogLevel::warning);
  }
};

PackageInfo platformPackageInfo() {
  PackageInfo p;
  p.appName = QStringLiteral("Kestrova");
  p.packageName = QStringLiteral("Kestrova");
  // The runner names no version of its own; the build's is the package's.
  const QString host = QCoreApplication::applicationVersion();
  p.version = host.isEmpty() ? QStringLiteral(KESTROVA_APP_VERSION) : host;
  return p;
}

// The migration store spans the preferences and the database, so it is built inside the database's
// own callback. Both references must stay valid until the task ends, so the caller has to await it
// while it still owns them.
QCoro::Task<Json> runMigration(db::AppDatabase& database, storage::Preferences& prefs) {
  auto run = database.run([&prefs](db::Database& d) {
    db::AppMigrationStore store(prefs, d);
    return storage::Migration(store, db::appConfigCodec()).run();
  });
  Json migrated = co_await std::move(run);
  co_return migrated;
}

// The pixel ratio of the app's view: the main window's, else the primary screen's.
double mainWindowScale() {
  // A run without a GUI application, or without a screen, gets 1.0. The main window is found by
  // its title, so the title compared here must match the one the window is given.
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return 1.0;
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->title() == QStringLiteral("Kestrova")) return w->devicePixelRatio();
  return QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
}

// The system's accent colour, else the default; this desktop gives no palette seeds.
DynamicColors systemColors() {
  DynamicColors seeds;
  seeds.accentColor = kDefaultAccent;
  // Two cases keep the default: a failed lookup, which is logged, and a system that names no
  // accent, which is not.
  const sys::Result<std::optional<uint32_t>> accent = sys::systemAccentColor();
  if (!accent.ok())
    commonPrint().log(QStringLiteral("Failed to get accent color: ") + QString::fromStdString(accent.error().message()),
                      LogLevel::warning);
  else if (accent.value())
    seeds.accentColor = *accent.value();
  return seeds;
}

QCoro::Task<void> loadRemoteConfig(panel::ConfigService* config) {
  auto loading = config->ensureOssConfigLoaded();
  co_await std::move(loading);
}

// Whether the settings text reached the file.
QCoro::Task<bool> writeSettingsText(storage::Preferences* prefs, QString text) {
  auto save = prefs->saveConfig(parseJson(text.toStdString()));
  const bool written = co_await std::move(save);
  co_return written;
}

// A failed save is logged by the store; the start goes on with the settings in memory.
QCoro::Task<void> saveSettings(storage::Preferences& prefs, const Config& config) {
  auto save = prefs.saveConfig(config.toJson());
  co_await std::move(save);
}

}  // namespace

// Works before the start has opened the preferences: with a null pointer it makes an instance of
// its own, which lives in the coroutine's frame until the clearing is over. The database may be
// null as well and is passed on beside its path.
QCoro::Task<void> clearAppData(storage::Preferences* prefs, db::AppDatabase* database) {
  std::unique_ptr<storage::Preferences> own;
  if (!prefs) {
    own = std::make_unique<storage::Preferences>(storage::appPath().sharedPreferencesPath());
    prefs = own.get();
  }
  auto clearing = db::clearAppData(*prefs, database, storage::appPath().databasePath(), storage::appPath().profilesPath());
  co_await std::move(clearing);
}

// Before the services are built this passes a null database, and before the preferences are opened
// a null store, which the free function replaces.
QCoro::Task<void> Bootstrap::clearAppData() {
  auto clearing = ks::clearAppData(prefs_.get(), services_ ? &services_->database() : nullptr);
  co_await std::move(clearing);
}

QString BootDecision::toString() const {
  return QStringLiteral("BootDecision(%1, failures: %2, profile: %3, confirmed: %4, exit: %5)")
      .arg(recoveryName(recovery))
      .arg(failures)
      .arg(profile ? QString::number(*profile) : QStringLiteral("null"))
      .arg(confirmed ? QStringLiteral("true") : QStringLiteral("false"))
      .arg(exit ? QString::number(*exit) : QStringLiteral("-"));
}

BootDecision BootGuard::evaluate(std::optional<int64_t>) const { return BootDecision{}; }

// The dialogs start as the logging ones, so there is always an object to send messages to before
// the screens provide theirs.
Bootstrap::Bootstrap(AppServicesOptions options, std::optional<SystemProxyPort> systemProxy,
                     std::function<void()> forceExit)
    : options_(std::move(options)), forceExit_(std::move(forceExit)), systemProxy_(std::move(systemProxy)),
      global_(std::make_unique<GlobalState>()), dialogs_(std::make_unique<LoggedDialogs>()) {}

// Work that captured this object is stopped first: the flag turns away callbacks that are already
// queued, and the timer and the debounced autostart call are cancelled before the members they use
// are gone.
Bootstrap::~Bootstrap() {
  *alive_ = false;
  autoUpdateTimer_.cancel();
  rt::debouncer().cancel(FunctionTag::autoLaunch);
  logFeed_.reset();
  if (systemPorts_) systemPorts_->setSettingsSaver(nullptr);  // the saver goes first
  // The listener holds a bare pointer to the container, so it must not stay registered with the
  // configuration service once this object goes.
  if (remoteListen_ && services_ && services_->remoteConfig()) services_->remoteConfig()->unlisten(*remoteListen_);
}

// Call this before init, which stores the dialogs' bare pointer in the container's overrides and
// in the tunnel authorizer. Null dialogs keep the present ones, while the overrides replace those
// of an earlier call.
void Bootstrap::provideScreens(std::unique_ptr<AppDialogs> dialogs, std::vector<sc::Override> overrides) {
  if (dialogs) dialogs_ = std::move(dialogs);
  screenOverrides_ = std::move(overrides);
}

// The order of the steps matters: the lock precedes any use of the data directory, the migration
// precedes the typed settings, and every part that the container borrows is built before it. Only
// a ready outcome leaves a container behind that attach can use.
QCoro::Task<BootOutcome> Bootstrap::init(int64_t osMajorVersion) {
  osMajorVersion_ = osMajorVersion;
  global_->setAppEnv(QStringLiteral("stable"));
  // The colour seeds come from the system, not the data directory: read first, as the start-up does.
  const DynamicColors seeds = systemColors();

  // The lock comes before anything of the data directory is read, so that a second start never
  // touches the first one's files.
  lock_ = std::make_unique<desktop::SingleInstanceLock>(storage::appPath().lockFilePath());
  const bool owned = co_await lock_->acquire();
  if (!owned) {
    // Without the lock object, a later exit has nothing to release and leaves the first instance's
    // lock alone.
    lock_.reset();
    commonPrint().log(QString::fromLatin1(kAnotherInstanceLine));
    co_return BootOutcome::anotherInstance;
  }
  // Every profile, the core's configuration and the account's secrets are sealed with the core's
  // secret: without its settings the start stops here, naming the file, before anything is
  // written (in the clear or otherwise).
  storage::requireCipherSettings();

  global_->setPackageInfo(platformPackageInfo());
  storage::appPath().prepareHomeDir();

  prefs_ = std::make_unique<storage::Preferences>(storage::appPath().sharedPreferencesPath());
  storage::Preferences& prefs = *prefs_;
  prefs.open();
  const std::optional<Json> stored = prefs.getConfigMap();
  std::optional<Json> storedPatch;
  // The raw section is copied before the migration and the typed settings, so that the later
  // notice can name the value just as the user stored it. Settings that are no object, or have no
  // such section, give no notice.
  if (stored && stored->is_object() && stored->contains("patchClashConfig")) storedPatch = (*stored)["patchClashConfig"];
  mixedPortReset_ = storedPatch ? unusableMixedPort(storedPatch) : std::nullopt;

  installErrorTexts();
  services_ = std::make_unique<AppServices>(options_);
  // The account starts before the container exists, so the reset steps passed here test for the
  // container at each call. The preferences are borrowed and must outlive the services.
  services_->startAccount(prefs, AccountSettings::fromEnvironment(), sessionResetSteps(), global_.get());
  const Json migrated = co_await runMigration(services_->database(), prefs);
  Config config = Config::fromJson(migrated);
  // Saved at once, so that the file takes over the settings now in memory and does not keep the
  // unusable port.
  if (mixedPortReset_) co_await saveSettings(prefs, config);

  decision_ = guard_.evaluate(config.currentProfileId);

  const PatchClashConfig secured = config.patchClashConfig.ensureControllerSecret();
  // A difference means that the secret had to be added, and it is saved so that the next start
  // finds the same one. An existing secret costs no write.
  if (!(secured == config.patchClashConfig)) {
    config.patchClashConfig = secured;
    co_await saveSettings(prefs, config);
  }

  brightness_ = std::make_unique<DesktopBrightness>();
  // The reading is awaited because the initial state below takes the current brightness from it.
  auto reading = brightness_->start();
  co_await std::move(reading);
  const AppState state = AppState::initial(brightness_->current(), osMajorVersion);
  // Many of these overrides carry bare pointers to members of this object. Each such member must
  // exist before the container is built, and must not be replaced while the container uses it.
  std::vector<sc::Override> overrides = services_->overrides();
  overrides.push_back(
      sc::overrideWithValue(brightnessSourceProvider, static_cast<const BrightnessSource*>(brightness_.get())));
  overrides.push_back(sc::overrideWithValue(globalStateProvider, global_.get()));
  overrides.push_back(sc::overrideWithValue(colorSchemesProvider, appColorSchemes()));
  overrides.push_back(sc::overrideWithValue(appDialogsProvider, dialogs_.get()));
  AppDialogs* dialogs = dialogs_.get();
  // The authorizer gets a function that makes its dependencies, not the dependencies themselves.
  // Its errors appear as banners in the dialogs that were in place at this point.
  tunAuthorizer_ = std::make_unique<HelperTunAuthorizer>([dialogs] {
    return HelperTunAuthorizer::systemDeps(core::HelperClient::shared(),
                                           [dialogs](const QString& text) { dialogs->showBanner(text, BannerLevel::error); });
  });
  overrides.push_back(sc::overrideWithValue(tunAuthorizerProvider, static_cast<TunAuthorizer*>(tunAuthorizer_.get())));
  for (const sc::Override& o : screenOverrides_) overrides.push_back(o);
  // A port given to the constructor is kept; only without one is the native port built, with its
  // marker file in the home directory.
  if (!systemProxy_)
    systemProxy_ = nativeSystemProxyPort(
        QDir(storage::appPath().homeDirPath()).filePath(QStringLiteral("system_proxy_active.marker")));
  overrides.push_back(sc::overrideWithValue(systemProxyPortProvider, &*systemProxy_));
  DesktopSystemPorts::Deps ports;
  ports.services = services_.get();
  ports.systemProxy = &*systemProxy_;
  // This must be the same path as the native proxy port was given above, so that both work on one
  // marker file.
  ports.markerPath = QDir(storage::appPath().homeDirPath()).filePath(QStringLiteral("system_proxy_active.marker"));
  ports.forceExit = [this] { exitNow(); };
  ports.windowHost = windowHost_;
  // The window and the tray are the native library's; without it (a headless run) there are none.
  if (hostlink::HostLink::instance().isInitialized()) {
    // A window host that was set beforehand, for example by a test, wins over the native one; the
    // tray has no such choice.
    if (!ports.windowHost) ports.windowHost = appWindowHost(desktop::nativeWindowSignalHub());
    ports.trayHost = hostlink::nativeTrayHost();
    ports.windowScale = &mainWindowScale;
    ports.assetsFolder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets"));
    ports.stableId = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    ports.copyToClipboard = [](const QString& text) {
      if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) app->clipboard()->setText(text);
    };
  }
  systemPorts_ = std::make_unique<DesktopSystemPorts>(std::move(ports));
  overrides.push_back(sc::overrideWithValue(systemPortsProvider, static_cast<SystemPorts*>(systemPorts_.get())));
  overrides.push_back(sc::overrideWithValue(storePortProvider, &store_));
  overrides.push_back(sc::overrideWithValue(trayPortProvider, systemPorts_->trayPort()));
  connectivity_.changes = [] { return hostlink::networkChanges(); };
  // The container does not exist yet, so the function captures this object and reads the pointer
  // only when it is called.
  connectivity_.readSsid = [this] { return container_->read(wifiSsidManagerProvider)->getSsid(); };
  if (hostlink::HostLink::instance().isInitialized()) connectivity_.results = [] { return platformConnectivityResults(); };
  overrides.push_back(sc::overrideWithValue(connectivityPortProvider, &connectivity_));
  for (auto& o : buildAppStateOverrides(state)) overrides.push_back(std::move(o));
  for (auto& o : buildConfigOverrides(config)) overrides.push_back(std::move(o));
  // From here on the override list is used up. Whatever needs the container itself, such as the
  // saver, the log feed and the listeners, is set up below.
  container_ = std::make_unique<sc::Container>(std::move(overrides));
  // Screens read the remote configuration through a provider: a new one makes it stale.
  if (panel::ConfigService* config = services_->remoteConfig()) {
    sc::Container* c = container_.get();
    remoteListen_ = config->listenRemoteConfig([c] {
      // The provider is made stale first, so that the read further down gives the new
      // configuration and not the cached one.
      c->invalidate(remoteConfigProvider);
      // The built profile carries the subscription agent: a changed one is applied again.
      if (!c->read(initProvider)) return;
      // Before the set-up is done no profile has been applied that would need the new agent, and
      // an absent configuration has none to offer; both cases end without a call.
      if (const std::optional<RemoteConfig> remote = c->read(remoteConfigProvider))
        c->notifier(setupActionProvider)->reapplyIfSubscribeUaChanged(remote->subscribeUa);
    });
  }
  // These two were made before the container, which itself refers to them, so they receive it
  // afterwards.
  global_->setContainer(container_.get());
  systemPorts_->setContainer(container_.get());
  logFeed_ = std::make_unique<AppLogFeed>(*container_, [g = global_.get()] { return g->isAttached(); });
  storage::Preferences* prefsForSaver = prefs_.get();
  configSaver_ = std::make_unique<ConfigSaver>(
      *container_, [prefsForSaver](QString text) { return writeSettingsText(prefsForSaver, std::move(text)); });
  ConfigSaver* saver = configSaver_.get();
  systemPorts_->setSettingsSaver(saver);
  // The container already holds a pointer to this store. Its functions are filled in only now
  // because the saver did not exist earlier, so no store action may run before this point.
  store_.setClearing = [saver](bool clearing) { saver->setClearing(clearing); };
  store_.clearAppData = [this]() { return clearAppData(); };
  store_.clearPreferences = [prefsForSaver] { prefsForSaver->clearPreferences(); };

  // The autostart registration follows the setting: at the first frame and after each change.
  if (!autostartEntry_ && hostlink::HostLink::instance().isInitialized()) autostartEntry_ = desktop::systemAutostartEntry();
  if (autostartEntry_) {
    autoLaunch_ = std::make_unique<desktop::AutoLaunch>(autostartEntry_);
    // The listener acts only on a real change; the first registration is made by initApp. Quick
    // changes share one debounce tag, so on, off, on in short order ends as one update with the
    // last value.
    autoLaunchListen_ = container_->listen(
        sc::select(appSettingProvider, [](const AppSettingProps& s) { return s.autoLaunch; }),
        [this](const std::optional<bool>& previous, const bool& next) {
          if (!previous || *previous == next) return;
          // The destructor drops a pending call, so `this` outlives every call that runs.
          rt::debouncer().call(FunctionTag::autoLaunch, rt::ScheduledTask([this, next] { return updateAutostart(next); }),
                               kAutostartDebounce);
        });
  }

  container_->notifier(dynamicColorProvider)->setState(seeds);

  // The profiles must be in their provider before attach, whose removal of duplicate subscriptions
  // works on that list.
  auto query = services_->database().run([](db::Database& d) { return d.profilesDao().query(); });
  const QList<Profile> profiles = co_await std::move(query);
  container_->notifier(profilesProvider)->reorder(profiles);

  // An unset or unknown stored locale falls back to the system's.
  const std::optional<AppLocale> chosen = getLocaleForString(config.appSettingProps.locale);
  loadAppLocalizations(chosen ? *chosen : AppLocale::fromQLocale(QLocale::system()));
  // Code text asks for the logical family: the system's JetBrains Mono, else the layout's copy.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // Fonts can be registered only with a GUI application, so a headless run leaves them out.
    tessel::registerCodeFont(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets/fonts")));
    tessel::registerEmojiFont();
  }
  // Placing the window is awaited, so its saved bounds are applied before attach shows or hides
  // it.
  if (desktop::Window* window = systemPorts_->window()) {
    auto placing = window->init(config.windowProps);
    co_await std::move(placing);
  }
  co_return BootOutcome::ready;
}

QCoro::Task<> Bootstrap::attach() {
  // A repeated attach only makes up for a set-up that has not succeeded yet; the one-time steps
  // below are not run again.
  if (global_->isAttached()) {
    co_await ensureCoreInitialized();
    co_return;
  }
  co_await initApp();
  // Marked only after initApp has returned. If that throws, the app stays unattached and the next
  // call runs the whole sequence again.
  global_->markAttached();
  listenEffectiveTestUrl();
  // The remote configuration starts loading with the first frame, whoever asks for it later.
  if (panel::ConfigService* config = services_->remoteConfig())
    rt::spawn(loadRemoteConfig(config), QStringLiteral("remote configuration at the first frame"));
  armAutoUpdate();
}

// An address change matters only after the set-up, and the first value is no change. The clean-up
// at the end covers delays that were cached before this listener existed.
void Bootstrap::listenEffectiveTestUrl() {
  sc::Container* c = container_.get();
  testUrlListen_ = c->listen(effectiveTestUrlProvider, [c](const std::optional<QString>& previous, const QString& next) {
    if (previous && *previous != next && c->read(initProvider)) c->notifier(proxiesActionProvider)->onEffectiveTestUrlChanged();
  });
  if (c->read(initProvider)) c->notifier(proxiesActionProvider)->pruneStaleDelayCache();
}

// The steps are ordered by what the user sees: cached data and the window come first, the slow
// core start later. Spawned steps do not hold up the next one, while awaited ones do, and an error
// from the core or the set-up status leaves through here to attach.
QCoro::Task<> Bootstrap::initApp() {
  // The cached account data first, then the panel's fetched behind it.
  auto panelAction = container_->notifier(panelActionProvider);
  auto restore = panelAction->restorePanelCache();
  co_await std::move(restore);
  panelAction->refreshPanelDataInBackground();
  auto profilesAction = container_->notifier(profilesActionProvider);
  profilesAction->cleanupDuplicateSubscriptionProfiles();
  auto system = container_->notifier(systemActionProvider);
  rt::spawn(system->updateTray(), QStringLiteral("first tray"));
  // The listener on this setting skips the initial value, so the registration is brought in line
  // once here.
  if (autoLaunch_) rt::spawn(updateAutostart(container_->read(appSettingProvider).autoLaunch), QStringLiteral("autostart"));
  // Installers of an earlier update are of no further use; deleting them is file work.
  runInBackground([dir = storage::appPath().updateDirPath()] { panel::clearUpdateDownloads(dir); });
  // The window turns while the start-up goes on: nothing after it waits for the native calls.
  if (desktop::Window* window = systemPorts_->window()) {
    const bool silent = container_->read(appSettingProvider).silentLaunch;
    // The task is passed as a parameter and not captured, because a coroutine's parameters live in
    // its frame while the lambda object is gone after this statement. An error from the window is
    // logged and does not end the start.
    rt::spawn([](QCoro::Task<> turning) -> QCoro::Task<> {
      try {
        co_await std::move(turning);
      } catch (...) {
        commonPrint().log(QStringLiteral("Window show failed: ") + currentExceptionText(), LogLevel::warning);
      }
    }(silent ? window->hide() : window->show()), QStringLiteral("window at start-up"));
  }
  // With settings that could not be read the app is on its way out, so neither the update check
  // nor the core is started.
  if (co_await handleFailedPreference()) co_return;
  // The update check waits for the frame after the window came up, not for the core's start.
  std::weak_ptr<bool> alive = alive_;
  sc::Container* c = container_.get();
  tk::Scheduler::instance().addPostFrameCallback(
      [alive, c](tk::Duration) {
        // The frame may come after this object was closed or destroyed, so the flag is tested
        // before the container pointer is used.
        if (alive.expired() || !*alive.lock()) return;
        auto check = c->notifier(panelActionProvider)->scheduleAutoCheckUpdateAfterUiReady();
        rt::spawn(std::move(check), QStringLiteral("automatic update check"));
      },
      true);
  if (mixedPortReset_) {
    const int64_t port = container_->read(patchClashConfigProvider).mixedPort;
    dialogs_->showMixedPortReset(storedValueText(*mixedPortReset_), int(port));
  }
  co_await startCore();
  // The set-up status needs the started core. With a silent launch this returns while the
  // restoring still runs, so the updates below may overlap with it.
  co_await initSetupStatus();
  startAutoUpdates();
  guard_.close();
  // The Wi-Fi name's permission as the system holds it now (the SSID rules wait on it).
  try {
    auto permissions = container_->notifier(locationPermissionsProvider)->refresh();
    co_await std::move(permissions);
  } catch (...) {
    commonPrint().log(QStringLiteral("Wi-Fi permission refresh failed: ") + currentExceptionText(), LogLevel::warning);
  }
}

// The three kinds run side by side at the start, unlike the repeated pass, which takes them one
// after the other.
void Bootstrap::startAutoUpdates() {
  rt::spawn(container_->notifier(profilesActionProvider)->autoUpdateProfiles(), QStringLiteral("auto update profiles"));
  rt::spawn(container_->notifier(resourcesActionProvider)->autoUpdate(), QStringLiteral("auto update resources"));
  rt::spawn(container_->notifier(mitmModulesActionProvider)->autoUpdate(), QStringLiteral("auto update modules"));
}

// Each step handles its own failures; the next pass is counted from the end of this one.
QCoro::Task<> Bootstrap::autoUpdatePass() {
  // The flag and the three notifiers are fetched before the first wait. After each wait this
  // object may be gone, so the flag is tested before the next step, and above all before the timer
  // member is touched.
  std::weak_ptr<bool> alive = alive_;
  auto profiles = container_->notifier(profilesActionProvider);
  auto resources = container_->notifier(resourcesActionProvider);
  auto modules = container_->notifier(mitmModulesActionProvider);
  co_await profiles->autoUpdateProfiles();
  if (alive.expired() || !*alive.lock()) co_return;
  co_await resources->autoUpdate();
  if (alive.expired() || !*alive.lock()) co_return;
  co_await modules->autoUpdate();
  if (alive.expired() || !*alive.lock()) co_return;
  armAutoUpdate();
}

// A one-shot timer that each pass arms again at its end, so two timed passes never overlap,
// however long one takes.
void Bootstrap::armAutoUpdate() {
  std::weak_ptr<bool> alive = alive_;
  autoUpdateTimer_ = rt::Timer::once(kAutoUpdateInterval, [this, alive] {
    if (alive.expired() || !*alive.lock()) return;
    rt::spawn(autoUpdatePass(), QStringLiteral("auto update"));
  });
}

// Called at the start and after a changed setting. A failure is only logged, so the registration
// may differ from the setting until the next call.
QCoro::Task<> Bootstrap::updateAutostart(bool enabled) {
  if (!autoLaunch_) co_return;
  try {
    auto updating = autoLaunch_->updateStatus(enabled);
    co_await std::move(updating);
  } catch (...) {
    commonPrint().log(QStringLiteral("autostart update failed: ") + currentExceptionText(), LogLevel::warning);
  }
}

// Returns true when the start must stop. The app exits whatever the user answers; only a clear yes
// deletes the damaged files first, and a dialog closed without an answer counts as no.
QCoro::Task<bool> Bootstrap::handleFailedPreference() {
  const AppLocalizations& texts = currentAppLocalizations();
  if (prefs_->isInit()) co_return false;
  auto asking = dialogs_->askConfirm(texts.tip(), texts.cacheCorrupt());
  const std::optional<bool> answer = co_await std::move(asking);
  if (answer.value_or(false)) {
    prefs_->clearCorruptedStoreFiles();
    QFile prefsFile(storage::appPath().sharedPreferencesPath());
    // A file that is already gone is no error; one that cannot be removed is logged, and the exit
    // goes on.
    if (prefsFile.exists() && !prefsFile.remove())
      commonPrint().log(QStringLiteral("Deleting the preferences failed: ") + prefsFile.errorString(), LogLevel::warning);
  }
  co_await rt::toTask(container_->notifier(systemActionProvider)->handleExit());
  co_return true;
}

// Through the core action, so that the core status the screens and the loader wait on follows
// this start (a start of the service alone left it "connecting" for good).
QCoro::Task<> Bootstrap::startCore() {
  auto starting = container_->notifier(coreActionProvider)->startCore();
  co_await std::move(starting);
}

QCoro::Task<> Bootstrap::initSetupStatus() {
  auto setup = container_->notifier(setupActionProvider);
  // A silent launch is marked as done before the restoring begins, so nothing waits for it. The
  // flag therefore does not tell that the restoring succeeded; an error there ends up in the log
  // alone.
  if (container_->read(appSettingProvider).silentLaunch) {
    markInitialized();
    rt::spawn([](SetupAction* action) -> QCoro::Task<> {
      try {
        auto restoring = action->initStatus();
        co_await std::move(restoring);
      } catch (...) {
        commonPrint().log(QStringLiteral("silent initStatus failed: ") + currentExceptionText() + QStringLiteral("\n") +
                              failureStackTrace(std::current_exception()),
                          LogLevel::warning);
      }
    }(setup.get()), QStringLiteral("silent initStatus"));
    co_return;
  }
  // A failure goes on to the attach: the app stays not initialised and the next attach retries.
  auto restoring = setup->initStatus();
  co_await std::move(restoring);
  markInitialized();
}

// The way back for an attach that finds the set-up not done: connect, restore, then mark. An error
// is logged and leaves the flag unset, so the next attach tries again.
QCoro::Task<> Bootstrap::ensureCoreInitialized() {
  if (container_->read(initProvider)) co_return;
  try {
    auto ensuring = container_->notifier(coreActionProvider)->ensureConnectedAndInitialized();
    co_await std::move(ensuring);
    auto restoring = container_->notifier(setupActionProvider)->initStatus();
    co_await std::move(restoring);
    markInitialized();
  } catch (...) {
    commonPrint().log(QStringLiteral("ensureCoreInitialized failed: ") + currentExceptionText() + QStringLiteral("\n") +
                          failureStackTrace(std::current_exception()),
                      LogLevel::warning);
  }
}

// The steps capture this object and look up their parts at each call, because they are handed out
// before the container exists and may run at any time after that.
account::SessionReset::Steps Bootstrap::sessionResetSteps() {
  account::SessionReset::Steps steps;
  // A session that ends while the app is in the background is reset by the next failing request
  // once the app is back in front.
  steps.inForeground = [] {
    tk::Binding* binding = tk::Binding::instance();
    // With no binding or no reported state the app counts as in front, so a headless run can reset
    // its session. Inactive does not count here, although it counts as shown elsewhere.
    const std::optional<tk::AppLifecycleState> state = binding ? binding->platform().lifecycleState() : std::nullopt;
    return !state || *state == tk::AppLifecycleState::resumed;
  };
  steps.clearLocalSession = [this]() -> QCoro::Task<> {
    // The saved token goes first and needs no container, so a session that ends during the start
    // is forgotten as well.
    if (AccountServices* account = services_->accountServices()) account->session().clearSavedToken();
    if (!container_) co_return;
    // An error skips the remaining lines of this block only; it is logged, and the reset continues
    // below.
    try {
      container_->notifier(currencySymbolStateProvider)->clear();
      container_->notifier(userInfoStateProvider)->clearUserInfo();
      container_->notifier(subscribeInfoStateProvider)->clearSubscribeInfo();
      container_->notifier(clientNoticesProvider)->clear();
      container_->notifier(panelActionProvider)->resetRefreshThrottle();
      container_->notifier(subscriptionStatusProvider)->setState(SubscriptionStatus{});
    } catch (...) {
      commonPrint().log(QStringLiteral("clearLocalPanelSession provider cleanup failed: ") + currentExceptionText() +
                            QStringLiteral("\n") + failureStackTrace(std::current_exception()),
                        LogLevel::warning);
    }
    // The dashboard's prompts start over, also after a failed cleanup.
    container_->notifier(dashboardSessionChecksProvider)->reset();
    co_return;
  };
  steps.clearSubscriptionProfile = [this]() -> QCoro::Task<> {
    if (!container_) co_return;
    co_await clearPanelSubscriptionProfile(*container_);
  };
  steps.showLogin = [this] {
    // Read when the session ends, so the function may be set long after these steps were built.
    if (showLogin_) {
      showLogin_();
      return;
    }
    commonPrint().log(QStringLiteral("the panel session ended; sign in again"), LogLevel::warning);
  };
  return steps;
}

// Runs before the services are built, so that errors from their start already get these texts.
void Bootstrap::installErrorTexts() {
  ErrorTextHooks hooks;
  hooks.networkErrorMessage = [](const std::exception& error, const AppLocalizations& texts) {
    return panel::networkErrorMessage(error, texts);
  };
  // A core start that application control refused is told as such.
  hooks.launchOsError = [](const std::exception& error) -> std::optional<int> {
    const std::optional<int64_t> code = core::launchOsError(error);
    if (!code) return std::nullopt;
    return int(*code);
  };
  hooks.isPolicyBlockedLaunch = [](const std::exception& error) { return core::isPolicyBlockedLaunch(error); };
  hooks.smartAppControlState = [] {
    // Translates the core's enum into the one the texts use; an unknown state becomes
    // undetermined.
    switch (core::smartAppControlStateReader()) {
      case core::SmartAppControlState::off: return SmartAppControlState::off;
      case core::SmartAppControlState::on: return SmartAppControlState::on;
      case core::SmartAppControlState::evaluation: return SmartAppControlState::evaluation;
      case core::SmartAppControlState::unknown: break;
    }
    return SmartAppControlState::undetermined;
  };
  setErrorTextHooks(std::move(hooks));
}

// Does nothing when this start never got the lock, since init has dropped the object by then.
void Bootstrap::releaseLock() {
  if (lock_) lock_->releaseSync();
}

// The process ends without running destructors or exit handlers, so the lock is released and the
// buffered output flushed by hand first. A replacement given to the constructor takes the place of
// the ending itself, but the lock is free before it runs.
void Bootstrap::exitNow() {
  releaseLock();
  if (forceExit_) {
    forceExit_();
    return;
  }
  flushConsole();
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(0);
}

// This flag opens the reactions to a changed test address or subscription agent, and makes a later
// attach return early.
void Bootstrap::markInitialized() { container_->notifier(initProvider)->setState(true); }

// The flag falls before the wait, so an update pass that resumes meanwhile stops at its next test
// and arms no new timer. After a start that ended early there are no services, and nothing is
// awaited.
QCoro::Task<> Bootstrap::close() {
  *alive_ = false;
  autoUpdateTimer_.cancel();
  if (services_) co_await services_->close();
}

}  // namespace ks
