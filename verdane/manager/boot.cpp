#include "verdane/manager/boot.h"
#include "verdane/providers/setup_params.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "hostlink/bridge.h"
#include "hostlink/platform.h"
#include "hostlink/wifi.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/desktop/system_services.h"
#include "verdane/common/storage/migration.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/database/app_config_codec.h"
#include "verdane/database/app_database.h"
#include "verdane/database/app_migration_store.h"
#include "verdane/database/daos.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/core/desktop/helper_client.h"
#include "verdane/manager/desktop_ports.h"
#include "verdane/manager/helper_authorizer.h"
#include "verdane/models/app/app_config.h"
#include "verdane/models/app/app_state.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/models/config/patch_config.h"
#include "verdane/common/panel/config_service.h"
#include "verdane/providers/account_services.h"
#include "verdane/providers/shared_panel.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/action_core.h"
#include "verdane/providers/action_panel.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/action_store.h"
#include "verdane/providers/action_system.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/providers/view_colors.h"
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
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
  p.version = QCoreApplication::applicationVersion();
  return p;
}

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
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return 1.0;
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->title() == QStringLiteral("Kestrova")) return w->devicePixelRatio();
  return QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
}

QCoro::Task<void> saveSettings(storage::Preferences& prefs, const Config& config) {
  auto save = prefs.saveConfig(config.toJson());
  const bool saved = co_await std::move(save);
  if (!saved) throw StateError(QStringLiteral("the settings could not be saved"));
}

}  // namespace

QString BootDecision::toString() const {
  return QStringLiteral("BootDecision(%1, failures: %2, profile: %3, confirmed: %4, exit: %5)")
      .arg(recoveryName(recovery))
      .arg(failures)
      .arg(profile ? QString::number(*profile) : QStringLiteral("null"))
      .arg(confirmed ? QStringLiteral("true") : QStringLiteral("false"))
      .arg(exit ? QString::number(*exit) : QStringLiteral("-"));
}

BootDecision BootGuard::evaluate(std::optional<int64_t>) const { return BootDecision{}; }

Bootstrap::Bootstrap(AppServicesOptions options, std::optional<SystemProxyPort> systemProxy,
                     std::function<void()> forceExit)
    : options_(std::move(options)), forceExit_(std::move(forceExit)), systemProxy_(std::move(systemProxy)),
      global_(std::make_unique<GlobalState>()), dialogs_(std::make_unique<LoggedDialogs>()) {}

Bootstrap::~Bootstrap() {
  if (remoteListen_ && services_ && services_->remoteConfig()) services_->remoteConfig()->unlisten(*remoteListen_);
}

void Bootstrap::provideScreens(std::unique_ptr<AppDialogs> dialogs, std::vector<sc::Override> overrides) {
  if (dialogs) dialogs_ = std::move(dialogs);
  screenOverrides_ = std::move(overrides);
}

QCoro::Task<BootOutcome> Bootstrap::init(int64_t osMajorVersion) {
  osMajorVersion_ = osMajorVersion;
  global_->setAppEnv(QStringLiteral("stable"));

  // The lock comes before anything of the data directory is read, so that a second start never
  // touches the first one's files.
  lock_ = std::make_unique<desktop::SingleInstanceLock>(storage::appPath().lockFilePath());
  const bool owned = co_await lock_->acquire();
  if (!owned) {
    lock_.reset();
    commonPrint().log(QString::fromLatin1(kAnotherInstanceLine));
    co_return BootOutcome::anotherInstance;
  }

  global_->setPackageInfo(platformPackageInfo());
  storage::appPath().prepareHomeDir();

  prefs_ = std::make_unique<storage::Preferences>(storage::appPath().sharedPreferencesPath());
  storage::Preferences& prefs = *prefs_;
  prefs.open();
  const std::optional<Json> stored = prefs.getConfigMap();
  std::optional<Json> storedPatch;
  if (stored && stored->is_object() && stored->contains("patchClashConfig")) storedPatch = (*stored)["patchClashConfig"];
  mixedPortReset_ = storedPatch ? unusableMixedPort(storedPatch) : std::nullopt;

  services_ = std::make_unique<AppServices>(options_);
  services_->startAccount(prefs, AccountSettings::fromEnvironment(), sessionResetSteps());
  const Json migrated = co_await runMigration(services_->database(), prefs);
  Config config = Config::fromJson(migrated);
  if (mixedPortReset_) co_await saveSettings(prefs, config);

  decision_ = guard_.evaluate(config.currentProfileId);

  const PatchClashConfig secured = config.patchClashConfig.ensureControllerSecret();
  if (!(secured == config.patchClashConfig)) {
    config.patchClashConfig = secured;
    co_await saveSettings(prefs, config);
  }

  const AppState state = AppState::initial(Brightness::light, osMajorVersion);
  std::vector<sc::Override> overrides = services_->overrides();
  overrides.push_back(sc::overrideWithValue(globalStateProvider, global_.get()));
  overrides.push_back(sc::overrideWithValue(appDialogsProvider, dialogs_.get()));
  AppDialogs* dialogs = dialogs_.get();
  tunAuthorizer_ = std::make_unique<HelperTunAuthorizer>([dialogs] {
    return HelperTunAuthorizer::systemDeps(core::HelperClient::shared(),
                                           [dialogs](const QString& text) { dialogs->showBanner(text, BannerLevel::error); });
  });
  overrides.push_back(sc::overrideWithValue(tunAuthorizerProvider, static_cast<TunAuthorizer*>(tunAuthorizer_.get())));
  for (const sc::Override& o : screenOverrides_) overrides.push_back(o);
  if (!systemProxy_)
    systemProxy_ = nativeSystemProxyPort(
        QDir(storage::appPath().homeDirPath()).filePath(QStringLiteral("system_proxy_active.marker")));
  overrides.push_back(sc::overrideWithValue(systemProxyPortProvider, &*systemProxy_));
  DesktopSystemPorts::Deps ports;
  ports.services = services_.get();
  ports.preferences = prefs_.get();
  ports.systemProxy = &*systemProxy_;
  ports.markerPath = QDir(storage::appPath().homeDirPath()).filePath(QStringLiteral("system_proxy_active.marker"));
  ports.forceExit = [this] {
    releaseLock();
    if (forceExit_) {
      forceExit_();
      return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
  };
  // The window and the tray are the native library's; without it (a headless run) there are none.
  if (hostlink::HostLink::instance().isInitialized()) {
    ports.windowHost = desktop::nativeWindowHost();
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
  connectivity_.readSsid = [] { return hostlink::currentWifiSsid(); };
  if (hostlink::HostLink::instance().isInitialized()) connectivity_.results = [] { return platformConnectivityResults(); };
  overrides.push_back(sc::overrideWithValue(connectivityPortProvider, &connectivity_));
  for (auto& o : buildAppStateOverrides(state)) overrides.push_back(std::move(o));
  for (auto& o : buildConfigOverrides(config)) overrides.push_back(std::move(o));
  container_ = std::make_unique<sc::Container>(std::move(overrides));
  // Screens read the remote configuration through a provider: a new one makes it stale.
  if (panel::ConfigService* config = services_->remoteConfig()) {
    sc::Container* c = container_.get();
    remoteListen_ = config->listenRemoteConfig([c] { c->invalidate(remoteConfigProvider); });
  }
  global_->setContainer(container_.get());
  systemPorts_->setContainer(container_.get());
  storage::Preferences* prefsForSaver = prefs_.get();
  configSaver_ = std::make_unique<ConfigSaver>(*container_, [prefsForSaver](const QString& text) {
    prefsForSaver->saveConfig(parseJson(text.toStdString()));
    return true;
  });
  ConfigSaver* saver = configSaver_.get();
  store_.setClearing = [saver](bool clearing) { saver->setClearing(clearing); };
  store_.clearAppData = [this]() -> QCoro::Task<void> {
    auto clearing = db::clearAppData(*prefs_, services_->database(), storage::appPath().databasePath(),
                                     storage::appPath().profilesPath());
    co_await std::move(clearing);
  };
  store_.clearPreferences = [prefsForSaver] { prefsForSaver->clearPreferences(); };

  DynamicColors seeds;
  seeds.accentColor = kDefaultAccent;
  container_->notifier(dynamicColorProvider)->setState(seeds);

  auto query = services_->database().run([](db::Database& d) { return d.profilesDao().query(); });
  const QList<Profile> profiles = co_await std::move(query);
  container_->notifier(profilesProvider)->reorder(profiles);

  const std::optional<AppLocale> chosen = getLocaleForString(config.appSettingProps.locale);
  loadAppLocalizations(chosen ? *chosen : AppLocale::fromQLocale(QLocale::system()));
  if (desktop::Window* window = systemPorts_->window()) {
    auto placing = window->init(config.windowProps);
    co_await std::move(placing);
  }
  // The cached account data shows at once; the panel refreshes it later.
  auto panelAction = container_->notifier(panelActionProvider);
  auto restore = panelAction->restorePanelCache();
  co_await std::move(restore);
  co_await signInFromSettings();
  co_return BootOutcome::ready;
}

QCoro::Task<> Bootstrap::attach() {
  if (global_->isAttached()) {
    co_await ensureCoreInitialized();
    co_return;
  }
  co_await initApp();
  global_->markAttached();
}

QCoro::Task<> Bootstrap::initApp() {
  if (mixedPortReset_) {
    const int64_t port = container_->read(patchClashConfigProvider).mixedPort;
    commonPrint().log(QStringLiteral("mixed-port %1 reset to %2")
                          .arg(QString::fromStdString(mixedPortReset_->dump()))
                          .arg(port),
                      LogLevel::warning);
  }
  auto system = container_->notifier(systemActionProvider);
  rt::spawn(system->updateTray(), QStringLiteral("first tray"));
  if (desktop::Window* window = systemPorts_->window()) {
    const bool silent = container_->read(appSettingProvider).silentLaunch;
    try {
      auto turning = silent ? window->hide() : window->show();
      co_await std::move(turning);
    } catch (...) {
      commonPrint().log(QStringLiteral("Window show failed: ") + currentExceptionText(), LogLevel::warning);
    }
  }
  co_await startCore();
  co_await initSetupStatus();
  guard_.close();
}

// Through the core action, so that the core status the screens and the loader wait on follows
// this start (a start of the service alone left it "connecting" for good).
QCoro::Task<> Bootstrap::startCore() {
  auto starting = container_->notifier(coreActionProvider)->startCore();
  co_await std::move(starting);
}

QCoro::Task<> Bootstrap::initSetupStatus() {
  auto setup = container_->notifier(setupActionProvider);
  if (container_->read(appSettingProvider).silentLaunch) {
    markInitialized();
    rt::spawn([](SetupAction* action) -> QCoro::Task<> {
      try {
        auto restoring = action->initStatus();
        co_await std::move(restoring);
      } catch (...) {
        commonPrint().log(QStringLiteral("silent initStatus failed: ") + currentExceptionText(), LogLevel::warning);
      }
    }(setup.get()), QStringLiteral("silent initStatus"));
    co_return;
  }
  try {
    auto restoring = setup->initStatus();
    co_await std::move(restoring);
  } catch (...) {
    commonPrint().log(QStringLiteral("initStatus failed: ") + currentExceptionText(), LogLevel::warning);
  }
  markInitialized();
}

QCoro::Task<> Bootstrap::ensureCoreInitialized() {
  if (container_->read(initProvider)) co_return;
  try {
    auto ensuring = container_->notifier(coreActionProvider)->ensureConnectedAndInitialized();
    co_await std::move(ensuring);
    auto restoring = container_->notifier(setupActionProvider)->initStatus();
    co_await std::move(restoring);
    markInitialized();
  } catch (...) {
    commonPrint().log(QStringLiteral("ensureCoreInitialized failed: ") + currentExceptionText(), LogLevel::warning);
  }
}

QCoro::Task<> Bootstrap::signInFromSettings() {
  AccountServices* account = services_->accountServices();
  const AccountSettings& settings = services_->accountSettings();
  if (!account || account->signedIn() || settings.signInEmail.isEmpty()) co_return;
  try {
    if (panel::ConfigService* config = services_->remoteConfig()) {
      auto loading = config->ensureOssConfigLoaded();
      co_await std::move(loading);
    }
    auto login = account->session().login(settings.signInEmail, settings.signInPassword);
    co_await std::move(login);
    container_->notifier(panelRefreshSignalProvider)->notifyLoginSuccess();
    commonPrint().log(QStringLiteral("signed in from the start-up settings"));
  } catch (...) {
    commonPrint().log(QStringLiteral("sign-in from the start-up settings failed: ") + currentExceptionText(),
                      LogLevel::warning);
  }
}

account::SessionReset::Steps Bootstrap::sessionResetSteps() {
  account::SessionReset::Steps steps;
  steps.clearLocalSession = [this]() -> QCoro::Task<> {
    if (AccountServices* account = services_->accountServices()) account->session().clearSavedToken();
    if (container_) {
      container_->notifier(userInfoStateProvider)->clearUserInfo();
      container_->notifier(subscribeInfoStateProvider)->clearSubscribeInfo();
      container_->notifier(subscriptionStatusProvider)->setState(SubscriptionStatus{});
    }
    co_return;
  };
  steps.clearSubscriptionProfile = [this]() -> QCoro::Task<> {
    if (!container_) co_return;
    bool stored = false;
    for (const Profile& p : container_->read(profilesProvider)) stored = stored || p.id == Profile::kPanelSubscriptionId;
    if (!stored) co_return;
    auto deleting = container_->notifier(profilesActionProvider)->deleteProfile(Profile::kPanelSubscriptionId);
    co_await std::move(deleting);
  };
  steps.showLogin = [this] {
    if (showLogin_) {
      showLogin_();
      return;
    }
    commonPrint().log(QStringLiteral("the panel session ended; sign in again"), LogLevel::warning);
  };
  return steps;
}

void Bootstrap::releaseLock() {
  if (lock_) lock_->releaseSync();
}

void Bootstrap::markInitialized() { container_->notifier(initProvider)->setState(true); }

QCoro::Task<> Bootstrap::close() {
  if (services_) co_await services_->close();
}

}  // namespace ks
